// The real VekDns.exe on an installation folder with Unix links planted at the
// names the program uses there (PlantedLinks.h), one click through the
// confirmation: it ends with the success box, the rewrite in the folder's own
// Vekconex.cfg, every link where it was and nothing outside touched.
#include <gtest/gtest.h>

#include <algorithm>

#include "Fixtures.h"
#include "PlantedLinks.h"
#include "VekDnsRun.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;

// Whether Vekconex.cfg is a link to a connection file outside (and then
// Vekconex.tmp leads to a file), or a file of the folder's own (and then
// Vekconex.tmp leads nowhere).
class VekDnsLinks : public ::testing::TestWithParam<bool> {
 protected:
  // The links go from Linux before VekDnsRun removes its folders, which
  // through Wine would delete what they lead to.
  ~VekDnsLinks() override {
    if (!installation.empty()) vektest::RemoveTree(installation.wstring());
  }

  VekDnsRun run;
  fs::path installation;
};

TEST_P(VekDnsLinks, NoLinkInTheFolderIsFollowed) {
  const bool linkedConnectionFile = GetParam();
  const std::string plain = TwoConnections();
  installation = run.MakeInstallation("instalacion", true, linkedConnectionFile ? std::nullopt : std::optional(plain));
  const fs::path outside = run.MakeInstallation("fuera", false, std::nullopt);
  vektest::PlantedLinks::Plan plan;
  plan.connectionFile = linkedConnectionFile;
  plan.danglingTemp = !linkedConnectionFile;
  if (linkedConnectionFile) vektest::WriteBytes(outside / "conexiones.cfg", vektest::Sealed(plain));
  const vektest::PlantedLinks links(installation, outside, plan);
  ASSERT_TRUE(links.Planted());

  run.Start();
  run.ConfirmUpdate(installation);
  run.ExpectSuccessAndExit();

  EXPECT_EQ(links.OutsideChanges(), "");
  EXPECT_EQ(links.LinksChanged(true), "");
  EXPECT_EQ(vektest::Unsealed(installation / "Vekconex.cfg"), TwoConnectionsRewritten());
  std::vector<std::string> expected = links.Names();
  expected.push_back("Vekconf.cfg");
  if (!linkedConnectionFile) expected.push_back("Vekconex.cfg");
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(vektest::UnixNames(installation.wstring()), expected);
}

INSTANTIATE_TEST_SUITE_P(ConnectionFile, VekDnsLinks, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return std::string(info.param ? "LinkOutside" : "OfItsOwn");
                         });

}  // namespace
}  // namespace e2e
