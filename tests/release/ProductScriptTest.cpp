// The caption and the version as the build writes them for the scripts
// (generated/product/product.sh): read by a shell the way the Wine scenarios
// and the release script read them, and held against literals of this test's
// own, so that a wrong value written by the build fails here and not only in
// a comparison of two generated texts.
#include <cstdio>
#include <string>

#include <gtest/gtest.h>

namespace fwu::test {
namespace {

// What `sh` prints after sourcing the file: "<caption>|<version>", or the
// shell's complaint.
std::string SourcedValues() {
  const std::string command =
      "sh -c '. \"$0\" && printf \"%s|%s\" \"$PRODUCT_CAPTION\" \"$PRODUCT_VERSION\"' "
      "'" FWU_GENERATED_DIR "/product/product.sh' 2>&1";
  std::FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return "popen failed";
  std::string out;
  char buffer[256];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  // A failed sourcing shows in the text (the shell's message, no values).
  (void)pclose(pipe);
  return out;
}

TEST(ProductScript, ASourcingShellGetsTheCaptionAndTheVersion) {
  EXPECT_EQ(SourcedValues(), "Firmware Update Utility|5.2.0");
}

}  // namespace
}  // namespace fwu::test
