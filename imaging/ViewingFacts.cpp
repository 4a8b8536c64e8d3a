/*
 * Gathers what the viewer shows about an image from its header: window presets from the stored
 * centres, widths and explanations plus fixed CT presets, a cine rate, letters for the four edges,
 * whether rescaling applies and its unit, and patient, study and series texts. FactsOfImage calls
 * each of the others once, and none of them keeps state. Multi-valued texts are split at
 * backslashes by position.
 */
#include "imaging/ViewingFacts.h"

#include <algorithm>
#include <cmath>

#include "dicom/DicomHeader.h"
#include "dicom/DicomNumbers.h"

namespace {

// The decimal values of a multi-valued text, at most `limit` of them; a value that holds
// no number is NaN, so that the values keep their positions.
std::vector<double> DecimalValues(const std::u16string& text, size_t limit)
{
    std::vector<double> values;
    size_t start = 0;
    // Because `start` may equal the text size, empty text gives one value and a trailing backslash
    // gives a final one. "40\400" gives 40 and 400. Text that is empty or all spaces gives NaN.
    while (values.size() < limit && start <= text.size()) {
        const size_t end = std::min(text.find(u'\\', start), text.size());
        std::vector<uint8_t> bytes;
        for (size_t i = start; i < end; ++i)
            bytes.push_back(text[i] < 0x80 ? uint8_t(text[i]) : uint8_t('?'));
        const bool blank = std::all_of(bytes.begin(), bytes.end(), [](uint8_t b) { return b == ' '; });
        values.push_back(blank ? NAN : LeadingDecimal(bytes));
        start = end + 1;
    }
    return values;
}

std::vector<std::u16string> TextValues(const std::u16string& text, size_t limit)
{
    std::vector<std::u16string> values;
    size_t start = 0;
    while (values.size() < limit && start <= text.size()) {
        const size_t end = std::min(text.find(u'\\', start), text.size());
        values.push_back(TrimWhiteSpace(text.substr(start, end - start)));
        start = end + 1;
    }
    return values;
}

std::u16string Widen(const std::string& ascii)
{
    return std::u16string(ascii.begin(), ascii.end());
}

bool InHounsfieldUnits(const CDicomHeader& file)
{
    // Only CT qualifies, and only when its rescale type is absent or HU.
    if (file.GetModality() != u"CT")
        return false;
    const std::u16string type = file.TrimmedValueText(0x0028, 0x1054);
    return type.empty() || type == u"HU";
}

// A positive number of the element's text, or 0.
double PositiveDecimal(const CDicomHeader& file, uint16_t group, uint16_t element)
{
    // Only the first value counts. NaN, infinite, zero and negative values all give 0.
    const std::vector<double> values = DecimalValues(file.TrimmedValueText(group, element), 1);
    return !values.empty() && std::isfinite(values[0]) && values[0] > 0 ? values[0] : 0;
}

} // namespace

std::vector<WindowPreset> WindowPresets(const CDicomHeader& file)
{
    std::vector<WindowPreset> presets;
    const std::u16string characterSet = file.GetCharacterSet();
    const auto centres = DecimalValues(file.TrimmedValueText(0x0028, 0x1050), MaxStoredWindows);
    const auto widths = DecimalValues(file.TrimmedValueText(0x0028, 0x1051), MaxStoredWindows);
    const CDicomTag* explanation = file.FindTag(0x0028, 0x1055);
    const auto names = TextValues(explanation ? explanation->GetValueText(characterSet) : u"", MaxStoredWindows);
    // Pairs run to the shorter list. Skipped pairs keep their position, so a valid third pair
    // without a name is "Window 3".
    for (size_t k = 0; k < std::min(centres.size(), widths.size()); ++k) {
        if (!std::isfinite(centres[k]) || !std::isfinite(widths[k]) || widths[k] <= 0)
            continue;
        const std::u16string name = k < names.size() && !names[k].empty() ? names[k] : u"Window " + Widen(std::to_string(k + 1));
        presets.push_back({name, centres[k], widths[k]});
    }
    // The fixed presets follow the stored ones and are added for Hounsfield CT only.
    if (InHounsfieldUnits(file)) {
        for (const WindowPreset& preset : {WindowPreset{u"Brain", 40, 80}, WindowPreset{u"Subdural", 75, 215},
                 WindowPreset{u"Lung", -600, 1500}, WindowPreset{u"Mediastinum", 50, 350},
                 WindowPreset{u"Abdomen", 40, 400}, WindowPreset{u"Liver", 60, 160}, WindowPreset{u"Bone", 300, 1500}})
            presets.push_back(preset);
    }
    return presets;
}

double CineFramesPerSecond(const CDicomHeader& file)
{
    double rate = 10;
    // The first element is read as milliseconds per frame, so 33.3 gives about 30 frames per
    // second. The other two elements are used as rates directly, and the default is 10.
    if (const double frameTime = PositiveDecimal(file, 0x0018, 0x1063); frameTime > 0)
        rate = 1000 / frameTime;
    else if (const double cineRate = PositiveDecimal(file, 0x0018, 0x0040); cineRate > 0)
        rate = cineRate;
    else if (const double recommended = PositiveDecimal(file, 0x0008, 0x2144); recommended > 0)
        rate = recommended;
    // A frame time of 5 gives 200, which clamps to 100.
    return std::clamp(rate, 1.0, 100.0);
}

std::u16string DirectionLetters(const std::array<double, 3>& direction)
{
    // Directions weaker than this are rounding of an axis-aligned one.
    constexpr double Negligible = 0.0001;
    static constexpr char16_t Negative[3] = {u'R', u'A', u'F'};
    static constexpr char16_t Positive[3] = {u'L', u'P', u'H'};
    std::array<size_t, 3> axes = {0, 1, 2};
    // The stable sort puts the strongest component first and keeps x, y, z order on ties. (0.9,
    // -0.3, 0.01) gives "LAH". Components of 0.0001 or less give no letter.
    std::stable_sort(axes.begin(), axes.end(),
        [&](size_t a, size_t b) { return std::fabs(direction[a]) > std::fabs(direction[b]); });
    std::u16string letters;
    for (size_t axis : axes) {
        if (std::fabs(direction[axis]) > Negligible)
            letters += direction[axis] < 0 ? Negative[axis] : Positive[axis];
    }
    return letters;
}

EdgeLetters OrientationLetters(const CDicomHeader& file)
{
    const std::vector<double> values = DecimalValues(file.TrimmedValueText(0x0020, 0x0037), 6);
    if (values.size() != 6 || !std::all_of(values.begin(), values.end(), [](double v) { return std::isfinite(v); }))
        return {};
    const std::array<double, 3> row = {values[0], values[1], values[2]};
    const std::array<double, 3> column = {values[3], values[4], values[5]};
    auto negated = [](std::array<double, 3> v) {
        for (double& x : v)
            x = -x;
        return v;
    };
    // The first two strings come from the negated and plain row direction, the last two from the
    // column direction.
    EdgeLetters letters{DirectionLetters(negated(row)), DirectionLetters(row), DirectionLetters(negated(column)),
        DirectionLetters(column)};
    // An empty `right` or `bottom` means every component of that direction was negligible. Since
    // negating keeps magnitudes, the opposite edge is empty too.
    if (letters.right.empty() || letters.bottom.empty())
        return {};
    return letters;
}

std::u16string RescaleUnit(const CDicomHeader& file)
{
    const std::u16string type = file.TrimmedValueText(0x0028, 0x1054);
    if (!type.empty())
        return type;
    // A stated rescale type always wins. Otherwise HU is assumed only for CT with rescale values
    // present.
    return file.rescalePresent && file.GetModality() == u"CT" ? u"HU" : u"";
}

ImageFacts FactsOfImage(const CDicomHeader& file)
{
    ImageFacts facts;
    // A frame count of 0 or less counts as one frame.
    facts.frames = std::max(file.numberOfFrames, 1);
    facts.presets = WindowPresets(file);
    facts.cineRate = CineFramesPerSecond(file);
    facts.letters = OrientationLetters(file);
    // Rescaling counts only when a slope other than 1 or an intercept other than 0 is present.
    facts.rescaled = file.rescalePresent && (file.rescaleSlope != 1 || file.rescaleIntercept != 0);
    facts.unit = RescaleUnit(file);
    facts.patientName = file.GetPatientName();
    facts.patientID = file.GetPatientID();
    facts.birthDate = file.TrimmedValueText(0x0010, 0x0030);
    facts.sex = file.TrimmedValueText(0x0010, 0x0040);
    facts.studyDescription = file.GetStudyDescription();
    facts.studyDate = file.GetStudyDate();
    facts.studyTime = file.TrimmedValueText(0x0008, 0x0030);
    facts.modality = file.GetModality();
    facts.seriesNumber = file.GetSeriesNumber();
    facts.seriesDescription = file.GetSeriesDescription();
    return facts;
}
