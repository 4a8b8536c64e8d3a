// The DICOM JSON model of a data set (see DicomJson.h).
#include "cli/DicomJson.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include <nlohmann/json.hpp>

#include "dicom/DicomCharset.h"
#include "dicom/dictionary/DicomDictionary.h"
#include "platform/CheckedNumbers.h"
#include "platform/ReadOnlyFile.h"

using json = nlohmann::ordered_json; // members in the order written: "vr" first

namespace {

constexpr uint16_t FileMetaGroup = 0x0002;

std::string TagKeyText(uint16_t group, uint16_t element)
{
    char text[9];
    std::snprintf(text, sizeof text, "%04X%04X", unsigned(group), unsigned(element));
    return text;
}

// UTF-8 of decoded text; what is not valid there is replaced when the document is written.
std::string Utf8(std::u16string_view text)
{
    std::string utf8;
    platform::AppendNativePath(utf8, text);
    return utf8;
}

bool IsPixelData(const CDicomTag& tag)
{
    return tag.IsTag(0x7FE0, 0x0010);
}

// The first VR the dictionary gives the tag (group lengths are UL); empty when unknown.
VrCode DictionaryVR(uint16_t group, uint16_t element)
{
    if (element == 0x0000)
        return vr::UL;
    const DicomDictionaryEntry* row = CDicomDictionary::Instance().Find(group, element);
    if (!row || row->vr[0][0] == '\0')
        return {};
    return VrCode::FromBytes(uint8_t(row->vr[0][0]), uint8_t(row->vr[0][1]));
}

// (gggg,0010) to (gggg,00FF) of an odd group name the creator of a private block.
bool IsPrivateCreator(const CDicomTag& tag)
{
    return tag.group % 2 == 1 && tag.element >= 0x0010 && tag.element <= 0x00FF;
}

// Encapsulated pixel data, or any OB or OW of undefined length read as raw items: the
// fragments are not part of the model's value.
bool IsEncapsulated(const CDicomTag& tag)
{
    const VrCode code = tag.vr.code;
    return (IsPixelData(tag) || code == vr::OB || code == vr::OW) && (!tag.children.empty() || tag.GetLength() == UndefinedLength);
}

bool IsSequence(const CDicomTag& tag)
{
    if (IsEncapsulated(tag))
        return false;
    return tag.vr.code == vr::SQ || !tag.children.empty() || tag.GetLength() == UndefinedLength;
}

// The VR as the model gives it: the file's; in implicit VR, where the reader guesses the
// VR of a tag the dictionary does not know, UN for such a tag (LO for a private creator);
// UN for a code that is no VR.
VrCode JsonVR(const CDicomTag& tag, bool implicitVR)
{
    if (IsSequence(tag))
        return vr::SQ;
    VrCode code = tag.vr.code;
    if ((code.Empty() || implicitVR) && !IsPixelData(tag) && DictionaryVR(tag.group, tag.element).Empty())
        code = IsPrivateCreator(tag) ? vr::LO : VrCode();
    if (!FactsOf(code) || code == vr::SQ)
        return vr::UN;
    return code;
}

bool IsBinaryVR(VrCode c)
{
    return c == vr::OB || c == vr::OW || c == vr::OD || c == vr::OF || c == vr::OL || c == vr::OV || c == vr::UN;
}

// Single-valued texts: a backslash there is a character, not a separator.
bool IsSingleValued(VrCode c)
{
    return c == vr::LT || c == vr::ST || c == vr::UT || c == vr::UR;
}

// Leading blanks are part of these values; of all others they are padding.
bool KeepsLeadingBlanks(VrCode c)
{
    return IsSingleValued(c) || c == vr::PN || c == vr::UC;
}

std::u16string_view Trimmed(std::u16string_view text, bool keepLeading)
{
    while (!text.empty() && (text.back() == u' ' || text.back() == u'\0'))
        text.remove_suffix(1);
    while (!keepLeading && !text.empty() && text.front() == u' ')
        text.remove_prefix(1);
    return text;
}

std::vector<std::u16string_view> Split(std::u16string_view text, char16_t separator)
{
    std::vector<std::u16string_view> parts;
    for (size_t start = 0;;) {
        const size_t at = text.find(separator, start);
        parts.push_back(text.substr(start, at == std::u16string_view::npos ? std::u16string_view::npos : at - start));
        if (at == std::u16string_view::npos)
            return parts;
        start = at + 1;
    }
}

std::string Ascii(std::u16string_view text)
{
    std::string ascii;
    ascii.reserve(text.size());
    for (char16_t c : text)
        ascii += c < 0x80 ? char(c) : '?';
    return ascii;
}

// A DS or IS as a JSON number; a text that is not one stays a string. A whole number in
// a DS is given as an integer.
json NumberOrText(std::u16string_view text, bool integerOnly)
{
    std::string ascii = Ascii(text);
    const std::string_view digits = ascii.starts_with('+') ? std::string_view(ascii).substr(1) : std::string_view(ascii);
    const char* end = digits.data() + digits.size();
    int64_t whole = 0;
    if (auto [at, error] = std::from_chars(digits.data(), end, whole); error == std::errc() && at == end && !digits.empty())
        return whole;
    double real = 0;
    if (auto [at, error] = std::from_chars(digits.data(), end, real); !integerOnly && error == std::errc() && at == end &&
        !digits.empty() && std::isfinite(real))
        return real;
    return Utf8(text);
}

// {"Alphabetic", "Ideographic", "Phonetic"}: the groups present, null when none is.
json PersonName(std::u16string_view name)
{
    static constexpr const char* GroupNames[] = {"Alphabetic", "Ideographic", "Phonetic"};
    json groups = json::object();
    const std::vector<std::u16string_view> parts = Split(name, u'=');
    for (size_t i = 0; i < parts.size() && i < 3; ++i) {
        if (const std::u16string_view group = Trimmed(parts[i], true); !group.empty())
            groups[GroupNames[i]] = Utf8(group);
    }
    return groups.empty() ? json(nullptr) : groups;
}

json TextComponent(VrCode code, std::u16string_view component)
{
    const std::u16string_view text = Trimmed(component, KeepsLeadingBlanks(code));
    if (text.empty())
        return nullptr;
    if (code == vr::PN)
        return PersonName(text);
    if (code == vr::DS || code == vr::IS)
        return NumberOrText(text, code == vr::IS);
    return Utf8(text);
}

// The values of a text VR, decoded and split at backslashes; empty values are null.
json TextValues(VrCode code, std::span<const uint8_t> bytes, const std::u16string& characterSet)
{
    const std::u16string decoded =
        DicomDecodeText(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), characterSet);
    if (Trimmed(decoded, false).empty())
        return nullptr;
    json values = json::array();
    if (IsSingleValued(code)) {
        values.push_back(TextComponent(code, decoded));
        return values;
    }
    for (const std::u16string_view component : Split(decoded, u'\\'))
        values.push_back(TextComponent(code, component));
    return values;
}

// FL as the shortest decimal that reads back as the same float, not as the double it
// widens to (0.1, not 0.10000000149011612).
json FloatNumber(float value)
{
    char text[32];
    const auto [end, error] = std::to_chars(text, text + sizeof text, value);
    double shortest = value;
    if (error == std::errc())
        std::from_chars(text, end, shortest);
    return shortest; // NaN and infinities are written as null
}

// A 64-bit integer that a reader holding numbers as doubles would round is given as its
// decimal text, as the model allows for UV and SV.
template <typename Integer> json LargeInteger(Integer value)
{
    constexpr Integer Exact = Integer(1) << 53;
    bool exact = value <= Exact;
    if constexpr (std::is_signed_v<Integer>)
        exact = exact && value >= -Exact;
    return exact ? json(value) : json(std::to_string(value));
}

json BinaryNumbers(VrCode c, std::span<const uint8_t> bytes)
{
    const size_t size = (c == vr::US || c == vr::SS) ? 2 : (c == vr::FD || c == vr::UV || c == vr::SV) ? 8 : 4;
    json values = json::array();
    for (size_t i = 0; i + size <= bytes.size(); i += size) {
        const uint8_t* p = bytes.data() + i;
        if (c == vr::US)
            values.push_back(checked::LoadLE16(p));
        else if (c == vr::SS)
            values.push_back(int16_t(checked::LoadLE16(p)));
        else if (c == vr::UL)
            values.push_back(checked::LoadLE32(p));
        else if (c == vr::SL)
            values.push_back(int32_t(checked::LoadLE32(p)));
        else if (c == vr::UV)
            values.push_back(LargeInteger(checked::LoadLE64(p)));
        else if (c == vr::SV)
            values.push_back(LargeInteger(int64_t(checked::LoadLE64(p))));
        else if (c == vr::FL) {
            float f;
            const uint32_t bits = checked::LoadLE32(p);
            std::memcpy(&f, &bits, sizeof f);
            values.push_back(FloatNumber(f));
        } else {
            double d;
            const uint64_t bits = checked::LoadLE64(p);
            std::memcpy(&d, &bits, sizeof d);
            values.push_back(d);
        }
    }
    return values;
}

json AttributeTags(std::span<const uint8_t> bytes)
{
    json values = json::array();
    for (size_t i = 0; i + 4 <= bytes.size(); i += 4)
        values.push_back(TagKeyText(checked::LoadLE16(bytes.data() + i), checked::LoadLE16(bytes.data() + i + 2)));
    return values;
}

std::string Base64(std::span<const uint8_t> bytes)
{
    static constexpr char Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string text;
    text.reserve((bytes.size() + 2) / 3 * 4);
    for (size_t i = 0; i < bytes.size(); i += 3) {
        const size_t n = std::min<size_t>(3, bytes.size() - i);
        const uint32_t word = uint32_t(bytes[i]) << 16 | (n > 1 ? uint32_t(bytes[i + 1]) << 8 : 0) | (n > 2 ? bytes[i + 2] : 0);
        text += Alphabet[(word >> 18) & 63];
        text += Alphabet[(word >> 12) & 63];
        text += n > 1 ? Alphabet[(word >> 6) & 63] : '=';
        text += n > 2 ? Alphabet[word & 63] : '=';
    }
    return text;
}

// The bytes of native pixel data as a full load holds them: frame after frame, cut to the
// element's length (the last frame may run past it), plus the pad byte of an odd-sized
// frame. Empty when the frames do not hold the whole value.
std::vector<uint8_t> NativePixelBytes(const CDicomTag& tag)
{
    const auto* pixels = dynamic_cast<const CDicomTag7FE0*>(&tag);
    const uint32_t length = tag.GetLength();
    if (!pixels || pixels->frames.empty() || length > InlineBinaryLimit)
        return {};
    std::vector<uint8_t> bytes;
    bytes.reserve(length);
    for (const auto& frame : pixels->frames)
        bytes.insert(bytes.end(), frame.begin(), frame.begin() + std::ptrdiff_t(std::min<size_t>(frame.size(), length - bytes.size())));
    if (bytes.size() + 1 == length && length % 2 == 0)
        bytes.push_back(0);
    if (bytes.size() != length)
        return {};
    return bytes;
}

json ElementJson(const CDicomTag& tag, const std::u16string& characterSet, int depth, bool implicitVR);

// The object of these elements keyed by tag, in tag order. Of elements of one tag, the
// first is taken at the top level (the one the data set's look-ups find), the last in an
// item (as a directory record made from an item takes it).
// Elements in tag order, one of each tag: of elements of one tag, the first at the top
// level (the one the data set's look-ups find), the last in an item (as a directory record
// made from an item takes it).
std::vector<const CDicomTag*> OneOfEachTag(std::vector<const CDicomTag*> elements, bool lastWins)
{
    std::stable_sort(elements.begin(), elements.end(), [](const CDicomTag* a, const CDicomTag* b) { return TagKey(*a) < TagKey(*b); });
    std::vector<const CDicomTag*> kept;
    kept.reserve(elements.size());
    for (size_t i = 0; i < elements.size(); ++i) {
        const bool repeated = lastWins ? i + 1 < elements.size() && TagKey(*elements[i + 1]) == TagKey(*elements[i])
                                       : i > 0 && TagKey(*elements[i - 1]) == TagKey(*elements[i]);
        if (!repeated)
            kept.push_back(elements[i]);
    }
    return kept;
}

// The object of these elements keyed by tag, in tag order.
json ElementsObject(
    std::vector<const CDicomTag*> elements, bool lastWins, const std::u16string& characterSet, int depth, bool implicitVR)
{
    json object = json::object();
    auto& members = object.get_ref<json::object_t&>();
    for (const CDicomTag* element : OneOfEachTag(std::move(elements), lastWins)) {
        // Keys are unique and in order here: appended without the search emplace does.
        members.json::object_t::Container::emplace_back(
            TagKeyText(element->group, element->element), ElementJson(*element, characterSet, depth + 1, implicitVR));
    }
    return object;
}

// The elements of a sequence item, one of each tag, and the character set they are in:
// the item's own if it has one.
struct ItemElements {
    std::vector<const CDicomTag*> elements;
    std::u16string characterSet;
};

ItemElements ElementsOfItem(const CDicomTag& item, const std::u16string& characterSet)
{
    ItemElements result{{}, characterSet};
    result.elements.reserve(item.children.size());
    for (const auto& child : item.children) {
        if (child->IsTag(SpecificCharacterSetGroup, SpecificCharacterSetElement) && child->GetLength() != 0)
            result.characterSet = CharacterSetText(*child);
        result.elements.push_back(child.get());
    }
    result.elements = OneOfEachTag(std::move(result.elements), true);
    return result;
}

json ItemJson(const CDicomTag& item, const std::u16string& characterSet, int depth, bool implicitVR)
{
    ItemElements parts = ElementsOfItem(item, characterSet);
    return ElementsObject(std::move(parts.elements), true, parts.characterSet, depth, implicitVR);
}

// The value of a sequence, an array of items; nesting deeper than the reader allows is
// given as the VR alone.
json SequenceValue(const CDicomTag& tag, const std::u16string& characterSet, int depth, bool implicitVR)
{
    if (tag.children.empty() || depth >= CDicomHeader::MaxNestingDepth)
        return nullptr;
    json items = json::array();
    for (const auto& item : tag.children)
        items.push_back(ItemJson(*item, characterSet, depth, implicitVR));
    return items;
}

json ValueOf(const CDicomTag& tag, VrCode code, const std::u16string& characterSet, int depth, bool implicitVR)
{
    if (code == vr::SQ)
        return SequenceValue(tag, characterSet, depth, implicitVR);
    if (IsEncapsulated(tag) || tag.GetLength() == 0 || tag.GetLength() == UndefinedLength)
        return nullptr;
    if (IsPixelData(tag) && !tag.data.HasValue()) {
        const std::vector<uint8_t> bytes = NativePixelBytes(tag);
        return bytes.empty() ? json(nullptr) : json(Base64(bytes));
    }
    const std::span<const uint8_t> bytes = tag.data.Bytes();
    // A value the reader did not hold whole (see CDicomHeader::MaxHeldValueBytes).
    if (bytes.size() < tag.GetLength())
        return nullptr;
    if (IsBinaryVR(code))
        return bytes.size() > InlineBinaryLimit ? json(nullptr) : json(Base64(bytes));
    if (code == vr::AT)
        return AttributeTags(bytes);
    if (code == vr::US || code == vr::SS || code == vr::UL || code == vr::SL || code == vr::FL || code == vr::FD ||
        code == vr::UV || code == vr::SV)
        return BinaryNumbers(code, bytes);
    return TextValues(code, bytes, characterSet);
}

json ElementJson(const CDicomTag& tag, const std::u16string& characterSet, int depth, bool implicitVR)
{
    const VrCode code = JsonVR(tag, implicitVR);
    json element = json::object();
    element["vr"] = Ascii(code.Text());
    json value = ValueOf(tag, code, characterSet, depth, implicitVR);
    if (value.is_string())
        element["InlineBinary"] = std::move(value);
    else if (value.is_array() && !value.empty())
        element["Value"] = std::move(value);
    return element;
}

// How deep sequences nest in the elements: 0 without any.
int NestingDepth(const CDicomTag& tag, int depth)
{
    int deepest = depth;
    if (depth >= CDicomHeader::MaxNestingDepth || IsEncapsulated(tag))
        return deepest;
    for (const auto& item : tag.children) {
        for (const auto& child : item->children)
            deepest = std::max(deepest, NestingDepth(*child, depth + 1));
    }
    return deepest;
}

} // namespace

namespace {

// The document as dump writes it, `indent` blanks to a level (-1: none), written an
// element at a time and, for a sequence, an item at a time, however deep: a sequence item
// is never held as JSON whole, nor are a DICOMDIR's records all at once.
class DocumentWriter {
public:
    DocumentWriter(const JsonSink& write, int indent, bool implicitVR)
        : write_(write)
        , indent_(indent)
        , implicitVR_(implicitVR)
    {
    }

    // The members of an object at `level` (the document is level 0), each element of
    // `depth` sequences deep.
    void Members(const std::vector<const CDicomTag*>& elements, const std::u16string& characterSet, int level, int depth)
    {
        for (size_t i = 0; i < elements.size(); ++i) {
            const CDicomTag& tag = *elements[i];
            write_(std::string(i == 0 ? "" : ",") + NewLine(level + 1) + "\"" + TagKeyText(tag.group, tag.element) + "\":" +
                Space());
            if (JsonVR(tag, implicitVR_) != vr::SQ || tag.children.empty() || depth >= CDicomHeader::MaxNestingDepth) {
                write_(Dumped(ElementJson(tag, characterSet, depth, implicitVR_), level + 1));
                continue;
            }
            write_(std::string("{") + NewLine(level + 2) + "\"vr\":" + Space() + "\"SQ\"," + NewLine(level + 2) + "\"Value\":" +
                Space() + "[");
            for (size_t k = 0; k < tag.children.size(); ++k) {
                write_(std::string(k == 0 ? "" : ",") + NewLine(level + 3));
                Item(*tag.children[k], characterSet, level + 3, depth);
            }
            write_(NewLine(level + 2) + "]" + NewLine(level + 1) + "}");
        }
    }
    void Document(const std::vector<const CDicomTag*>& elements, const std::u16string& characterSet)
    {
        write_("{");
        Members(elements, characterSet, 0, 0);
        write_((elements.empty() ? std::string() : NewLine(0)) + "}\n");
    }

private:
    // A sequence item at `level`, under its own character set if it has one.
    void Item(const CDicomTag& item, const std::u16string& characterSet, int level, int depth)
    {
        const ItemElements itemElements = ElementsOfItem(item, characterSet);
        const std::vector<const CDicomTag*>& elements = itemElements.elements;
        write_("{");
        Members(elements, itemElements.characterSet, level, depth + 1);
        write_((elements.empty() ? std::string() : NewLine(level)) + "}");
    }
    std::string NewLine(int level) const
    {
        return indent_ < 0 ? std::string() : "\n" + std::string(size_t(indent_ * level), ' ');
    }
    std::string Space() const { return indent_ < 0 ? "" : " "; }
    // What dump writes for the value where it stands `level` levels deep; texts that are
    // not UTF-8 after decoding are replaced, never a reason to fail.
    std::string Dumped(const json& value, int level) const
    {
        const std::string text = value.dump(indent_, ' ', false, json::error_handler_t::replace);
        if (indent_ < 0)
            return text;
        std::string indented;
        indented.reserve(text.size());
        for (const char c : text) {
            indented += c;
            if (c == '\n')
                indented.append(size_t(indent_ * level), ' ');
        }
        return indented;
    }

    const JsonSink& write_;
    int indent_;
    bool implicitVR_;
};

} // namespace

void WriteDataSetJson(const CTagArray& dataSet, bool withFileMeta, const JsonSink& write, std::optional<bool> implicitVR)
{
    std::vector<const CDicomTag*> elements;
    int depth = 0;
    for (const auto& tag : dataSet.Tags()) {
        if (tag->group == FileMetaGroup && !withFileMeta)
            continue;
        elements.push_back(tag.get());
        depth = std::max(depth, NestingDepth(*tag, 0));
    }
    if (!implicitVR) {
        const auto* header = dynamic_cast<const CDicomHeader*>(&dataSet);
        implicitVR = header && !header->explicitVR;
    }
    DocumentWriter document(write, depth <= MaxIndentedNesting ? 2 : -1, *implicitVR);
    document.Document(OneOfEachTag(std::move(elements), false), dataSet.GetCharacterSet());
}

std::string DataSetJsonText(const CTagArray& dataSet, bool withFileMeta)
{
    std::string text;
    WriteDataSetJson(dataSet, withFileMeta, [&text](std::string_view piece) { text += piece; });
    return text;
}
