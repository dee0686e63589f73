// Tests of package signatures: keys and signatures that the openssl command made (see
// tests/tools/make_signature_fixtures.sh) verified here, ours verified by openssl, and every kind
// of bad key or signature refused with its reason. The same cases run on both implementations.
#include "platform/signature.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/der_signature.h"
#include "platform/files.h"
#include "signing/update_signature.h"
#include "support/child_processes.h"
#include "support/temp_dir.h"

namespace {

using platform::SignatureStatus;

std::string Fixture(const std::string& name) {
  return test::HostPath(std::string(UPDATE_SIGNATURE_FIXTURES) + "/" + name);
}

std::string FixtureBytes(const std::string& name) {
  return test::ReadFileBytes(Fixture(name));
}

// A program directory as the updater sees it: each of key, archive and signature copied from a
// fixture under the updater's names, or left out when null.
void PlaceUpdate(const test::TempDir& dir, const char* key, const char* archive,
                 const char* signature) {
  if (key != nullptr) test::WriteFileBytes(dir.File("update.pub"), FixtureBytes(key));
  if (archive != nullptr) test::WriteFileBytes(dir.File("update.zip"), FixtureBytes(archive));
  if (signature != nullptr) {
    test::WriteFileBytes(dir.File("update.zip.sig"), FixtureBytes(signature));
  }
}

// openssl runs on the build machine: the Linux builds' tests call it; under Wine it is not there.
int RunOpenssl(const std::string& arguments) {
  return std::system(("openssl " + arguments + " > /dev/null 2>&1").c_str());
}

TEST(Signature, VerifiesWhatOpensslSigned) {
  // Several read blocks, exactly two, and an empty archive.
  for (const char* archive : {"archive.zip", "blocks.zip", "empty.zip"}) {
    SCOPED_TRACE(archive);
    EXPECT_EQ(
        platform::VerifyFileSignature(
            FixtureBytes("ec.pub"), FixtureBytes(std::string(archive) + ".sig"), Fixture(archive)),
        SignatureStatus::kOk);
    test::TempDir dir;
    PlaceUpdate(dir, "ec.pub", archive, (std::string(archive) + ".sig").c_str());
    EXPECT_TRUE(signing::UpdateSignatureRequired(dir.Path()));
    const signing::SignatureCheck check = signing::CheckUpdateSignature(dir.Path(), "update.zip");
    EXPECT_TRUE(check.Verified);
    EXPECT_EQ(check.Reason, "");
  }
}

TEST(Signature, RefusesEveryBadKeySignatureOrArchiveWithItsReason) {
  struct Case {
    const char* key;
    const char* archive;
    const char* signature;
    const char* reason;
  };
  const std::string malformed =
      "the signature file update.zip.sig holds no DER-encoded ECDSA "
      "signature";
  const std::string mismatch =
      "the signature in update.zip.sig does not match update.zip under the key in update.pub";
  const std::string privateKey = "update.pub holds a private key, not a public key";
  const std::string otherKind = "update.pub holds a key of another kind than ECDSA";
  const std::string otherCurve = "update.pub holds an ECDSA key that does not name the curve P-256";
  const std::string noKey = "update.pub holds no PEM public key";
  const Case cases[] = {
      // Signature files that hold no signature.
      {"ec.pub", "archive.zip", nullptr, "the signature file update.zip.sig is missing"},
      {"ec.pub", "archive.zip", "empty.sig", "the signature file update.zip.sig is empty"},
      {"ec.pub", "archive.zip", "oversized.sig",
       "the signature file update.zip.sig is too large (2000 bytes; at most 1024)"},
      {"ec.pub", "archive.zip", "truncated.sig", malformed.c_str()},
      {"ec.pub", "archive.zip", "garbage.sig", malformed.c_str()},
      {"ec.pub", "archive.zip", "trailing.sig", malformed.c_str()},
      // Key files that hold no P-256 public key.
      {"garbage.pub", "archive.zip", "archive.zip.sig", noKey.c_str()},
      {"empty.pub", "archive.zip", "archive.zip.sig", noKey.c_str()},
      {"huge.pub", "archive.zip", "archive.zip.sig",
       "the public key file update.pub is too large (35600 bytes; at most 16384)"},
      {"rsa.pub", "archive.zip", "archive.zip.sig", otherKind.c_str()},
      {"ed25519.pub", "archive.zip", "archive.zip.sig", otherKind.c_str()},
      {"p384.pub", "archive.zip", "archive.zip.sig", otherCurve.c_str()},
      {"explicit.pub", "archive.zip", "archive.zip.sig", otherCurve.c_str()},
      {"ec.pem", "archive.zip", "archive.zip.sig", privateKey.c_str()},
      {"ec_traditional.pem", "archive.zip", "archive.zip.sig", privateKey.c_str()},
      // Well-formed signatures that do not belong to this archive and key.
      {"ec.pub", "archive.zip", "other.zip.sig", mismatch.c_str()},
      {"ec.pub", "changed.zip", "archive.zip.sig", mismatch.c_str()},
      {"ec.pub", "archive.zip", "archive.zip.second.sig", mismatch.c_str()},
      {"second.pub", "archive.zip", "archive.zip.sig", mismatch.c_str()},
      {"ec.pub", "empty.zip", "archive.zip.sig", mismatch.c_str()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.key) + " " + c.archive + " " +
                 (c.signature != nullptr ? c.signature : "(none)"));
    test::TempDir dir;
    PlaceUpdate(dir, c.key, c.archive, c.signature);
    const signing::SignatureCheck check = signing::CheckUpdateSignature(dir.Path(), "update.zip");
    EXPECT_FALSE(check.Verified);
    EXPECT_EQ(check.Reason, c.reason);
  }
}

TEST(Signature, AMissingArchiveOrKeyIsNamedWithTheSystemsReason) {
  test::TempDir dir;
  PlaceUpdate(dir, "ec.pub", nullptr, "archive.zip.sig");
  signing::SignatureCheck check = signing::CheckUpdateSignature(dir.Path(), "update.zip");
  EXPECT_FALSE(check.Verified);
  EXPECT_EQ(check.Reason, "update.zip is missing");

  // The tool's form names the files as given.
  check = signing::CheckFileSignature(dir.File("none.pub"), Fixture("archive.zip"),
                                      Fixture("archive.zip.sig"));
  EXPECT_FALSE(check.Verified);
  EXPECT_EQ(check.Reason, "the public key file " + dir.File("none.pub") + " is missing");
}

// Without update.pub the updater does not check; with one, even an unreadable one, it does.
TEST(Signature, RequiredExactlyWhenAKeyLiesBesideTheUpdater) {
  test::TempDir dir;
  PlaceUpdate(dir, nullptr, "archive.zip", nullptr);
  EXPECT_FALSE(signing::UpdateSignatureRequired(dir.Path()));
  test::WriteFileBytes(dir.File("update.pub"), "");
  EXPECT_TRUE(signing::UpdateSignatureRequired(dir.Path()));
}

// The archive is blamed only when the key could be used.
TEST(Signature, RefusalSentence) {
  EXPECT_EQ(
      signing::SignatureRefusalText({false, "the signature file update.zip.sig is missing", false}),
      "The update was not applied: its signature could not be verified (the signature "
      "file update.zip.sig is missing).");
  EXPECT_EQ(signing::SignatureRefusalText(
                {false, "the public key file update.pub is a link that leads nowhere", true}),
            "The update was not applied: the key of this installation cannot be used (the "
            "public key file update.pub is a link that leads nowhere); the archive and its "
            "signature are kept. Install update.pub again beside the updater.");
}

// Every cut of a good signature is malformed, and no changed bit passes: nothing reads outside
// the signature or takes a broken one for good.
TEST(Signature, NoCutOrFlippedBitOfASignaturePasses) {
  const std::string key = FixtureBytes("ec.pub");
  const std::string good = FixtureBytes("empty.zip.sig");
  const std::string archive = Fixture("empty.zip");
  ASSERT_EQ(platform::VerifyFileSignature(key, good, archive), SignatureStatus::kOk);
  for (size_t length = 0; length < good.size(); ++length) {
    EXPECT_EQ(platform::VerifyFileSignature(key, good.substr(0, length), archive),
              SignatureStatus::kSignatureMalformed)
        << length;
  }
  for (size_t bit = 0; bit < good.size() * 8; ++bit) {
    std::string changed = good;
    changed[bit / 8] = static_cast<char>(changed[bit / 8] ^ (1 << (bit % 8)));
    const SignatureStatus status = platform::VerifyFileSignature(key, changed, archive);
    EXPECT_TRUE(status == SignatureStatus::kSignatureMalformed ||
                status == SignatureStatus::kMismatch)
        << bit;
  }
}

// Keys and signatures made here verify here, and off Windows with openssl too, which also signs
// with our key (under Wine, tests/tools/cross_check_signatures.sh has openssl check the Windows
// build's keys and signatures).
TEST(Signature, KeysAndSignaturesMadeHereAreOpensslsToo) {
  test::TempDir dir;
  platform::SigningKeyPair pair;
  ASSERT_EQ(platform::GenerateSigningKeyPair(pair), SignatureStatus::kOk);
  EXPECT_EQ(pair.PrivateKeyPem.rfind("-----BEGIN PRIVATE KEY-----\n", 0), 0u);
  EXPECT_EQ(pair.PublicKeyPem.rfind("-----BEGIN PUBLIC KEY-----\n", 0), 0u);
  std::string signature;
  ASSERT_EQ(platform::SignFile(pair.PrivateKeyPem, Fixture("archive.zip"), signature),
            SignatureStatus::kOk);
  EXPECT_EQ(platform::VerifyFileSignature(pair.PublicKeyPem, signature, Fixture("archive.zip")),
            SignatureStatus::kOk);
  EXPECT_EQ(platform::VerifyFileSignature(pair.PublicKeyPem, signature, Fixture("changed.zip")),
            SignatureStatus::kMismatch);
  if (test::OnWindows()) return;

  test::WriteFileBytes(dir.File("private.pem"), pair.PrivateKeyPem);
  test::WriteFileBytes(dir.File("public.pem"), pair.PublicKeyPem);
  const std::string privatePath = test::NativePath(dir.File("private.pem"));
  const std::string publicPath = test::NativePath(dir.File("public.pem"));
  EXPECT_EQ(RunOpenssl("pkey -in '" + privatePath + "' -noout -text | grep -q 'NIST CURVE: P-256'"),
            0);
  // Ours signed, openssl verifies; openssl signed with our key, we verify.
  test::WriteFileBytes(dir.File("ours.sig"), signature);
  EXPECT_EQ(RunOpenssl("dgst -sha256 -verify '" + publicPath + "' -signature '" +
                       test::NativePath(dir.File("ours.sig")) + "' '" +
                       test::NativePath(Fixture("archive.zip")) + "'"),
            0);
  ASSERT_EQ(RunOpenssl("dgst -sha256 -sign '" + privatePath + "' -out '" +
                       test::NativePath(dir.File("theirs.sig")) + "' '" +
                       test::NativePath(Fixture("blocks.zip")) + "'"),
            0);
  EXPECT_EQ(
      platform::VerifyFileSignature(pair.PublicKeyPem, test::ReadFileBytes(dir.File("theirs.sig")),
                                    Fixture("blocks.zip")),
      SignatureStatus::kOk);
}

// On both systems; only keys without their own public point part them, as OpenSSL computes the
// point where CNG needs it given.
TEST(Signature, SigningRefusesKeysOtherThanAP256PrivateKey) {
  const SignatureStatus pointNeeded =
      test::OnWindows() ? SignatureStatus::kKeyWithoutPublicPoint : SignatureStatus::kOk;
  struct Case {
    const char* key;
    const char* archive;
    SignatureStatus status;
  };
  const Case cases[] = {
      {"ec.pem", "archive.zip", SignatureStatus::kOk},
      {"ec.pem", "empty.zip", SignatureStatus::kOk},
      {"ec_traditional.pem", "archive.zip", SignatureStatus::kOk},
      {"ec_nopublic.pem", "archive.zip", pointNeeded},
      {"ec_nopublic_traditional.pem", "archive.zip", pointNeeded},
      {"ec_otherpoint.pem", "archive.zip", pointNeeded},
      {"ec.pub", "archive.zip", SignatureStatus::kKeyNotPem},
      {"garbage.pub", "archive.zip", SignatureStatus::kKeyNotPem},
      {"rsa.pem", "archive.zip", SignatureStatus::kKeyNotEcdsa},
      {"ed25519.pem", "archive.zip", SignatureStatus::kKeyNotEcdsa},
      {"p384.pem", "archive.zip", SignatureStatus::kKeyWrongCurve},
      {"ec.pem", "no-such-archive.zip", SignatureStatus::kFileUnreadable},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.key) + " " + c.archive);
    std::string signature;
    EXPECT_EQ(platform::SignFile(FixtureBytes(c.key), Fixture(c.archive), signature), c.status);
    EXPECT_EQ(signature.empty(), c.status != SignatureStatus::kOk);
    // What was signed verifies under the publisher's public key, whichever system signed.
    if (c.status == SignatureStatus::kOk) {
      EXPECT_EQ(
          platform::VerifyFileSignature(FixtureBytes("ec.pub"), signature, Fixture(c.archive)),
          SignatureStatus::kOk);
    }
  }
}

}  // namespace

// One strict reading of the signature's DER on every system: only the shortest forms of
// positive INTEGERs in one SEQUENCE with nothing after it; and the same form written.
TEST(Signature, OnlyTheStrictDerFormOfASignatureIsRead) {
  const std::string r(32, '\x11');
  struct Case {
    const char* what;
    std::string der;
    bool read;
  };
  const auto integer = [](const std::string& value) {
    return std::string("\x02", 1) + static_cast<char>(value.size()) + value;
  };
  const auto sequence = [](const std::string& body) {
    return std::string("\x30", 1) + static_cast<char>(body.size()) + body;
  };
  const Case cases[] = {
      {"two 32-byte values", sequence(integer(r) + integer(r)), true},
      {"a high bit behind a zero byte",
       sequence(integer(std::string(1, '\0') + std::string(32, '\x91')) + integer(r)), true},
      {"a short value", sequence(integer("\x05") + integer(r)), true},
      {"a needless zero byte", sequence(integer(std::string(1, '\0') + r) + integer(r)), false},
      {"a negative value", sequence(integer(std::string(32, '\x91')) + integer(r)), false},
      {"a value of 33 bytes", sequence(integer(std::string(33, '\x11')) + integer(r)), false},
      {"an empty value", sequence(integer("") + integer(r)), false},
      {"a byte after the sequence", sequence(integer(r) + integer(r)) + "x", false},
      {"a byte inside the sequence", sequence(integer(r) + integer(r) + "x"), false},
      {"one value", sequence(integer(r)), false},
      {"a long-form length", "\x30\x81\x44" + integer(r) + integer(r), false},
      {"another tag", "\x31\x44" + integer(r) + integer(r), false},
      {"nothing", "", false},
  };
  for (const Case& c : cases) {
    uint8_t rs[2 * platform::kP256CoordinateSize];
    EXPECT_EQ(platform::ParseDerEcdsaSignature(c.der, rs), c.read) << c.what;
    // What is read is written back as it was: the writer makes only the strict form.
    if (c.read) {
      EXPECT_EQ(platform::DerEcdsaSignature(rs), c.der) << c.what;
    }
  }
}
