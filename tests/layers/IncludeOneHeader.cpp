// Compiled once per layer check with LAYER_HEADER set: see tests/CMakeLists.txt.
#include LAYER_HEADER
