/*
 * Builds Failure values: FailureAt appends " at offset N" unless the offset is NoOffset, and
 * FailureOf never records one.
 */
#include "platform/Failure.h"

namespace platform {

Failure FailureAt(FailureKind kind, std::string text, uint64_t offset)
{
    if (offset != Failure::NoOffset)
        text += " at offset " + std::to_string(offset);
    return Failure{kind, std::move(text), offset};
}

Failure FailureOf(FailureKind kind, std::string text)
{
    return Failure{kind, std::move(text), Failure::NoOffset};
}

} // namespace platform
