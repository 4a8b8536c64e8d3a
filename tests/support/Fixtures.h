#pragma once

#include <string>

// The committed files under tests/fixtures (made by tools/make_fixtures.sh).
inline std::string FixturePath(const std::string& name)
{
    return std::string(VELKA_FIXTURES_DIR) + "/" + name;
}
inline std::u16string FixturePath16(const std::string& name)
{
    const std::string path = FixturePath(name);
    return std::u16string(path.begin(), path.end());
}
