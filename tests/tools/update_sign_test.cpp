// End-to-end tests of update-sign: it runs as its own process on keys and signatures that the
// openssl command made (tests/tools/make_signature_fixtures.sh) and on its own, which openssl
// must accept; exit statuses and the reasons it prints are checked.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "platform/files.h"
#include "support/child_processes.h"
#include "support/links.h"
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
// and, off Windows, by openssl, whose signature with the new key update-sign verifies too (under
// Wine, tests/tools/cross_check_signatures.sh has openssl check the Windows build's).
TEST(UpdateSign, KeygenSignVerifyAgreeWithOpenssl) {
  test::TempDir work;
  const std::string privateKey = work.File("private.pem");
  const std::string publicKey = work.File("public.pem");
  ToolRun run = RunUpdateSign(work, {"keygen", privateKey, publicKey});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(test::ReadFileBytes(privateKey).rfind("-----BEGIN PRIVATE KEY-----\n", 0), 0u);
  EXPECT_EQ(test::ReadFileBytes(publicKey).rfind("-----BEGIN PUBLIC KEY-----\n", 0), 0u);
  if (!test::OnWindows()) {
    EXPECT_EQ(platform::ReadPermissions(privateKey) & 077, 0) << "the private key is readable";
  }

  const std::string archive = PlaceArchive(work, "archive.zip", nullptr);
  run = RunUpdateSign(work, {"sign", privateKey, archive});
  ASSERT_EQ(run.status, 0) << run.err;
  run = RunUpdateSign(work, {"verify", publicKey, archive});
  EXPECT_EQ(run.status, 0) << run.err;
  // Signing again replaces the signature; a stranger's key is refused.
  run = RunUpdateSign(work, {"sign", privateKey, archive});
  EXPECT_EQ(run.status, 0) << run.err;
  run = RunUpdateSign(work, {"verify", Fixture("ec.pub"), archive});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("does not match"), std::string::npos) << run.err;
  if (test::OnWindows()) return;

  EXPECT_EQ(std::system(("openssl dgst -sha256 -verify '" + test::NativePath(publicKey) +
                         "' -signature '" + test::NativePath(archive + ".sig") + "' '" +
                         test::NativePath(archive) + "' > /dev/null")
                            .c_str()),
            0);
  ASSERT_EQ(
      std::system(("openssl dgst -sha256 -sign '" + test::NativePath(privateKey) + "' -out '" +
                   test::NativePath(archive + ".sig") + "' '" + test::NativePath(archive) + "'")
                      .c_str()),
      0);
  run = RunUpdateSign(work, {"verify", publicKey, archive});
  EXPECT_EQ(run.status, 0) << run.err;
}

// What the directory `dir` holds, links not followed: each name with its kind and a file's bytes.
std::map<std::string, std::string> Snapshot(const std::string& dir) {
  std::map<std::string, std::string> found;
  for (const auto& entry : std::filesystem::directory_iterator(test::FsPath(dir))) {
    const std::string name = entry.path().filename().string();
    const std::string path = dir + "\\" + name;
    const platform::PathKind kind = platform::LinkFreeKind(path);
    found[name] = platform::PathKindText(kind);
    if (kind == platform::PathKind::kFile) found[name] += ": " + test::ReadFileBytes(path);
  }
  return found;
}

// keygen looks at both names before it writes either: whatever is in the way is named, and the
// directory is left as it was, without a new key beside the old one. A link is not written
// through, and a public key that cannot be written leaves no private key behind.
TEST(UpdateSign, KeygenWritesNeitherKeyWhenEitherNameIsTaken) {
  enum TInTheWay { kNothing, kFile, kDirectory, kLink, kDanglingLink };
  struct Case {
    const char* privateName;
    const char* publicName;
    TInTheWay atPrivate;
    TInTheWay atPublic;
    const char* message;
  };
  const Case cases[] = {
      {"private.pem", "public.pem", kFile, kNothing,
       "private.pem exists already (a regular file); no key was made"},
      {"private.pem", "public.pem", kNothing, kFile,
       "public.pem exists already (a regular file); no key was made"},
      {"private.pem", "public.pem", kFile, kFile, "private.pem exists already (a regular file); "},
      {"private.pem", "public.pem", kNothing, kDirectory,
       "public.pem exists already (a directory)"},
      {"private.pem", "public.pem", kLink, kNothing, "private.pem exists already (a link)"},
      {"private.pem", "public.pem", kDanglingLink, kNothing, "private.pem exists already (a link)"},
      {"private.pem", "public.pem", kNothing, kLink, "public.pem exists already (a link)"},
      {"key.pem", "key.pem", kNothing, kNothing, "PRIVATE and PUBLIC are one file"},
      // Seen only once the private key is written, which then goes again.
      {"private.pem", "missing\\public.pem", kNothing, kNothing, "public.pem cannot be written: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.message));
    test::TempDir work;
    const std::string keys = work.File("keys");
    std::filesystem::create_directory(test::FsPath(keys));
    test::WriteFileBytes(keys + "\\elsewhere.pem", "a file a link leads to");
    bool linked = true;
    for (const auto& [name, what] :
         {std::pair(c.privateName, c.atPrivate), std::pair(c.publicName, c.atPublic)}) {
      const std::string path = keys + "\\" + name;
      if (what == kFile) test::WriteFileBytes(path, std::string("old ") + name);
      if (what == kDirectory) std::filesystem::create_directory(test::FsPath(path));
      if (what == kLink || what == kDanglingLink) {
        const char* target = what == kLink ? "\\elsewhere.pem" : "\\nowhere.pem";
        linked = test::MakeLink(keys + target, path, false);
      }
    }
    if (!linked) continue;  // this system makes no links (Wine)
    const auto before = Snapshot(keys);
    const ToolRun run =
        RunUpdateSign(work, {"keygen", keys + "\\" + c.privateName, keys + "\\" + c.publicName});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    EXPECT_EQ(Snapshot(keys), before);
  }
}

TEST(UpdateSign, SignRefusesAKeyThatCannotSign) {
  struct Case {
    const char* key;
    const char* message;
  };
  std::vector<Case> cases = {
      {"ec.pub", "holds no PEM private key"},
      {"p384.pem", "does not name the curve P-256"},
      {"rsa.pem", "another kind than ECDSA"},
      {"no-such.pem", "is missing"},
  };
  // OpenSSL computes a missing public point; CNG needs it in the key.
  if (test::OnWindows()) {
    cases.push_back({"ec_nopublic.pem", "holds a private key without its own public key"});
  }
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

}  // namespace
