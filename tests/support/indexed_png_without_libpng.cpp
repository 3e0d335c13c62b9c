// SPDX-License-Identifier: MIT
// support/indexed_png_without_libpng.cpp: a build without libpng reads no snapshot, and says so.
#include "support/indexed_png.h"

namespace fizztest {

IndexedPng ReadIndexedPng(const std::string& path) {
    IndexedPng png;
    png.error = path + ": this build reads no PNG (FIZZ_WITH_PNG=OFF)";
    return png;
}

}  // namespace fizztest
