// Opens arbitrary bytes as the viewer opens a DICOMDIR: the file, the hierarchy, every
// tree label, the element rows of the DICOMDIR and of every node's record, and the text
// export. None may crash, hang, or read or write out of bounds.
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
    for (const TreeItem& item : tree.Items())
        RenderRows(item.node.DataSet());
    const std::string exportPath = input.NativePath() + ".txt";
    if (!ExportDataSetText(*opened.file, exportPath))
        __builtin_trap(); // a writable temporary folder takes every export
    std::remove(exportPath.c_str());
    return 0;
}
