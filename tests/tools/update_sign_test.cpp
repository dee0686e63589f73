// End-to-end tests of update-sign: it runs as its own process on keys and signatures that the
// openssl command made (tests/tools/make_signature_fixtures.sh) and on its own, which openssl
// must accept; exit statuses and the reasons it prints are checked.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/signature.h"
#include "support/temp_dir.h"
#include "support/tool_run.h"

namespace {

using test::ToolRun;

ToolRun RunUpdateSign(const test::TempDir& work, const std::vector<std::string>& arguments) {
  return test::RunTool(test::HostPath(UPDATE_SIGN), work, arguments);
}

std::string Fixture(const std::string& name) {
  return test::HostPath(std::string(UPDATE_SIGNATURE_FIXTURES) + "/" + name);
}

// A copy of a fixture archive with a fixture signature beside it, as ARCHIVE and ARCHIVE.sig.
std::string PlaceArchive(const test::TempDir& work, const char* archive, const char* signature) {
  const std::string path = work.File("update.zip");
  test::WriteFileBytes(path, test::ReadFileBytes(Fixture(archive)));
  if (signature != nullptr) {
    test::WriteFileBytes(path + ".sig", test::ReadFileBytes(Fixture(signature)));
  }
  return path;
}

TEST(UpdateSign, VerifyAnswersWithItsExitStatusAndReason) {
  struct Case {
    const char* key;
    const char* archive;
    const char* signature;
    int status;
    const char* message;  // on stdout when verified, else on stderr
  };
  const Case cases[] = {
      {"ec.pub", "archive.zip", "archive.zip.sig", 0, "signature verified"},
      {"ec.pub", "changed.zip", "archive.zip.sig", 1, "does not match"},
      {"ec.pub", "archive.zip", "truncated.sig", 1, "holds no DER-encoded ECDSA signature"},
      {"ec.pub", "archive.zip", nullptr, 1, "is missing"},
      {"rsa.pub", "archive.zip", "archive.zip.sig", 1, "another kind than ECDSA"},
      {"ec.pem", "archive.zip", "archive.zip.sig", 1, "holds a private key, not a public key"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.key) + " " + c.archive);
    test::TempDir work;
    const std::string archive = PlaceArchive(work, c.archive, c.signature);
    const ToolRun run = RunUpdateSign(work, {"verify", Fixture(c.key), archive});
    EXPECT_EQ(run.status, c.status) << run.err;
    EXPECT_NE((c.status == 0 ? run.out : run.err).find(c.message), std::string::npos)
        << run.out << run.err;
  }
}

TEST(UpdateSign, UsageErrorsExitWithTwo) {
  test::TempDir work;
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"verify"},
      {"verify", Fixture("ec.pub")},
      {"check", Fixture("ec.pub"), Fixture("archive.zip")},
      {"sign", Fixture("ec.pem"), Fixture("archive.zip"), "extra"},
  };
  for (const std::vector<std::string>& arguments : cases) {
    const ToolRun run = RunUpdateSign(work, arguments);
    EXPECT_EQ(run.status, 2) << arguments.size();
    EXPECT_NE(run.err.find("usage: update-sign"), std::string::npos) << run.err;
  }
  const ToolRun help = RunUpdateSign(work, {"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("update-sign keygen PRIVATE PUBLIC"), std::string::npos);
}

// The whole publisher's round: keys made, an archive signed, the signature verified by update-sign
// and by openssl, and openssl's signature with the new key verified by update-sign.
TEST(UpdateSign, KeygenSignVerifyAgreeWithOpenssl) {
  if (!platform::SigningAvailable()) GTEST_SKIP() << "this build only verifies signatures";
  test::TempDir work;
  const std::string privateKey = work.File("private.pem");
  const std::string publicKey = work.File("public.pem");
  ToolRun run = RunUpdateSign(work, {"keygen", privateKey, publicKey});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(test::ReadFileBytes(privateKey).rfind("-----BEGIN PRIVATE KEY-----\n", 0), 0u);
  EXPECT_EQ(test::ReadFileBytes(publicKey).rfind("-----BEGIN PUBLIC KEY-----\n", 0), 0u);
  EXPECT_EQ(platform::ReadPermissions(privateKey) & 077, 0) << "the private key is readable";

  const std::string archive = PlaceArchive(work, "archive.zip", nullptr);
  run = RunUpdateSign(work, {"sign", privateKey, archive});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(std::system(("openssl dgst -sha256 -verify '" + test::NativePath(publicKey) +
                         "' -signature '" + test::NativePath(archive + ".sig") + "' '" +
                         test::NativePath(archive) + "' > /dev/null")
                            .c_str()),
            0);
  run = RunUpdateSign(work, {"verify", publicKey, archive});
  EXPECT_EQ(run.status, 0) << run.err;

  ASSERT_EQ(
      std::system(("openssl dgst -sha256 -sign '" + test::NativePath(privateKey) + "' -out '" +
                   test::NativePath(archive + ".sig") + "' '" + test::NativePath(archive) + "'")
                      .c_str()),
      0);
  run = RunUpdateSign(work, {"verify", publicKey, archive});
  EXPECT_EQ(run.status, 0) << run.err;

  // Signing again replaces the signature; a stranger's key is refused.
  run = RunUpdateSign(work, {"sign", privateKey, archive});
  EXPECT_EQ(run.status, 0) << run.err;
  run = RunUpdateSign(work, {"verify", Fixture("ec.pub"), archive});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("does not match"), std::string::npos) << run.err;
}

// Neither a key in the way nor a link there (that leads nowhere, or to a file elsewhere) is ever
// written through: the private key is created in one step, owner-only from the start.
TEST(UpdateSign, KeygenNeverOverwritesAKeyOrWritesThroughALink) {
  if (!platform::SigningAvailable()) GTEST_SKIP() << "this build only verifies signatures";
  for (const char* inTheWay : {"file", "dangling link", "link to a file"}) {
    SCOPED_TRACE(inTheWay);
    test::TempDir work;
    const std::string target = work.File("elsewhere.pem");
    if (std::string(inTheWay) == "file") {
      test::WriteFileBytes(work.File("private.pem"), "the old key");
    } else {
      if (std::string(inTheWay) == "link to a file") test::WriteFileBytes(target, "elsewhere");
      std::filesystem::create_symlink(test::FsPath(target), test::FsPath(work.File("private.pem")));
    }
    const ToolRun run =
        RunUpdateSign(work, {"keygen", work.File("private.pem"), work.File("public.pem")});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("exists already"), std::string::npos) << run.err;
    if (std::string(inTheWay) == "file") {
      EXPECT_EQ(test::ReadFileBytes(work.File("private.pem")), "the old key");
    } else {
      EXPECT_EQ(platform::LinkFreeKind(work.File("private.pem")), platform::PathKind::kLink);
    }
    EXPECT_EQ(platform::LinkFreeKind(target) == platform::PathKind::kFile,
              std::string(inTheWay) == "link to a file");
    if (std::string(inTheWay) == "link to a file") {
      EXPECT_EQ(test::ReadFileBytes(target), "elsewhere");
    }
    EXPECT_EQ(platform::ReadAttributes(work.File("public.pem")), platform::kInvalidAttributes);
  }
}

TEST(UpdateSign, SignRefusesAKeyThatCannotSign) {
  if (!platform::SigningAvailable()) GTEST_SKIP() << "this build only verifies signatures";
  struct Case {
    const char* key;
    const char* message;
  };
  const Case cases[] = {
      {"ec.pub", "holds no PEM private key"},
      {"p384.pem", "does not name the curve P-256"},
      {"rsa.pem", "another kind than ECDSA"},
      {"no-such.pem", "is missing"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    test::TempDir work;
    const std::string archive = PlaceArchive(work, "archive.zip", nullptr);
    const ToolRun run = RunUpdateSign(work, {"sign", Fixture(c.key), archive});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    EXPECT_EQ(platform::ReadAttributes(archive + ".sig"), platform::kInvalidAttributes);
  }
}

TEST(UpdateSign, ABuildThatCannotSignSaysWhy) {
  if (platform::SigningAvailable()) GTEST_SKIP() << "this build signs";
  test::TempDir work;
  const std::string archive = PlaceArchive(work, "archive.zip", nullptr);
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"keygen", work.File("private.pem"), work.File("public.pem")},
        std::vector<std::string>{"sign", Fixture("ec.pem"), archive}}) {
    const ToolRun run = RunUpdateSign(work, arguments);
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("only verifies signatures"), std::string::npos) << run.err;
  }
  EXPECT_EQ(platform::ReadAttributes(work.File("private.pem")), platform::kInvalidAttributes);
}

}  // namespace
