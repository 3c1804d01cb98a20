// A fresh directory per test and a small row-ordered table in it.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tbtables.h"
#include "test_files.h"

namespace tbcells_test {

using testfiles::TempDir;

// Runs f and returns the code of the table-library error it raised (0 when none).
template <class F> int error_code_of(F f, std::string* message = nullptr) {
    try {
        f();
    } catch (const vos::Error& e) {
        if (message) *message = e.what();
        return e.code;
    }
    return 0;
}

}  // namespace tbcells_test
