// What the fit check's tests share: a result's codes in order, and its findings as
// lines for a failure message.
#ifndef QUELLOR_TESTS_DONOR_FIT_TEST_SUPPORT_H
#define QUELLOR_TESTS_DONOR_FIT_TEST_SUPPORT_H

#include <string>
#include <vector>

#include "engine/donor/FitCheck.h"

namespace quellor::test {

inline std::vector<std::string> fitCodes(const donor::FitResult& result) {
    std::vector<std::string> list;
    for (const donor::Finding& f : result.findings) list.push_back(f.code);
    return list;
}

inline std::string describeFit(const donor::FitResult& result) {
    std::string text;
    for (const donor::Finding& f : result.findings) text += "\n  " + f.code + ": " + f.message;
    return text;
}

}  // namespace quellor::test

#endif
