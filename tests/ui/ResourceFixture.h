// A test fixture over the program's compiled resources: compiled (or read
// from FWU_RESOURCE_FILE) once per test suite, parsed into entries for each
// test; the tests skip, saying why, where the resource compiler is missing.
#pragma once

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/ui/ResFile.h"

namespace fwu::test {

class ResourceFixture : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    resources_ = new CompiledResources();
    skipReason_ = resources_->Load();
  }

  static void TearDownTestSuite() {
    delete resources_;
    resources_ = nullptr;
  }

  void SetUp() override {
    if (!skipReason_.empty()) GTEST_SKIP() << skipReason_;
    ASSERT_EQ(resources_->buildStatus, 0) << "the resources did not compile";
    ASSERT_FALSE(resources_->file.empty());
    ASSERT_TRUE(ReadResFile(resources_->file, &entries_));
  }

  std::vector<ResEntry> entries_;

 private:
  static inline CompiledResources* resources_ = nullptr;
  static inline std::string skipReason_;
};

}  // namespace fwu::test
