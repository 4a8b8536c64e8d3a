// Opens arbitrary bytes as the viewer opens a DICOMDIR: the file, the hierarchy, every
// tree label, the element rows of the DICOMDIR and of every node's record, the key texts
// tree --json reads whole, and the text export. None may crash, hang, or read or write out of bounds.
#include <cstddef>
#include <cstdint>
#include <string>

#include "dicomdir/DicomDirTree.h"
#include "dicomdir/ElementRows.h"
#include "dicomdir/OpenDicomDir.h"
#include "dicomdir/TextExport.h"
#include "fuzz/FuzzInputFile.h"

namespace {

// Text is built and dropped; only what building it touches matters here.
void RenderRows(const CTagArray* dataSet)
{
    for (const ElementRow& row : ElementRowsOf(dataSet))
        (void)row;
}

// What tree --json reads of every node, whole however long.
void ReadKeyTexts(const CDicomDir& dir)
{
    for (const auto& patient : dir.patients) {
        if (patient->record)
            (void)patient->record->TrimmedWholeText(0x0010, 0x0010);
        for (const auto& study : patient->studies) {
            if (study->record)
                (void)study->record->TrimmedWholeText(0x0008, 0x1030);
            for (const auto& series : study->series) {
                if (series->record)
                    (void)series->record->TrimmedWholeText(0x0008, 0x103E);
                for (const auto& image : series->images) {
                    (void)image->RecordText(0x0020, 0x0013);
                    (void)image->RecordText(0x0004, 0x1511);
                }
            }
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const FuzzInputFile input(data, size);
    if (!input.Written())
        return 0;
    const OpenedDicomDir opened = OpenDicomDir(input.Path());
    if (!opened.file)
        return 0;
    DicomDirTree tree;
    tree.Build(opened.hierarchy.get());
    RenderRows(opened.file.get());
    if (opened.hierarchy)
        ReadKeyTexts(*opened.hierarchy);
    for (const TreeItem& item : tree.Items())
        RenderRows(item.node.DataSet());
    const std::string exportPath = input.NativePath() + ".txt";
    if (!ExportDataSetText(*opened.file, exportPath))
        __builtin_trap(); // a writable temporary folder takes every export
    std::remove(exportPath.c_str());
    return 0;
}
