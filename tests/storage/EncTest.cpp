// The cipher checked against an independent implementation: the openssl command line derives the
// key and initialisation vector (PBKDF2) and enciphers and deciphers the same texts.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "common/Const.h"
#include "storage/Enc.h"
#include "support/TempDir.h"

namespace fs = std::filesystem;
using mirquenta::Const;
using mirquenta::Enc;

namespace {

// Runs a shell command and returns its standard output without trailing line ends, so a text that
// itself ends in a newline would not come back whole. Failures come back as text in angle
// brackets, which then shows up in the failed comparison.
std::string RunCommand(const std::string& command) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return "<popen failed>";
  char buffer[4096];
  std::size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  int status = pclose(pipe);
  // pclose gives the raw wait status, not the exit code: a command that exits with 1 reads "<exit
  // 256>".
  if (status != 0) return "<exit " + std::to_string(status) + ">";
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

// High half first and always two digits per byte, so 0x0A gives "0a". This is the same form KdfHex
// produces, so the two can be compared directly.
std::string Hex(const std::vector<std::uint8_t>& bytes) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (auto b : bytes) {
    out += digits[b >> 4];
    out += digits[b & 15];
  }
  return out;
}

// "F8:B2:..." as printed by openssl kdf, to lowercase hex without separators.
std::string KdfHex(const std::string& printed) {
  std::string out;
  // The cast matters because std::tolower is undefined for negative values, and char may be
  // signed.
  for (char c : printed)
    if (c != ':') out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Password and salt live in the Const::App globals. Enc and the openssl helpers both work from
// them, so one Install switches both sides of a comparison.
class EncTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(temp.Made());
    Install("3f9a0c71d2e4b5a68c==", "a0b1c2d3e4f5061728==");
  }
  // The globals outlive the fixture, so they are emptied here to keep one test's installation out
  // of the next.
  void TearDown() override {
    Const::App::PASS.clear();
    Const::App::SALT.clear();
    Enc::Reset();
  }
  // Enc::Reset is not called here: tests that switch installation midway expect Enc to follow the
  // new values by itself.
  void Install(const std::string& pass, const std::string& salt) {
    Const::App::PASS = pass;
    Const::App::SALT = salt;
  }
  // Key and iv as the openssl command line derives them from the current installation.
  std::string OpensslStream() {
    // 48 bytes are the 32 of the key followed by the 16 of the iv, 96 hex digits in all. The
    // values enter the shell unquoted, so they must hold no blanks or shell characters.
    return KdfHex(RunCommand("openssl kdf -keylen 48 -kdfopt digest:SHA1 -kdfopt pass:" +
                      Const::App::PASS + " -kdfopt salt:" + Const::App::SALT +
                      " -kdfopt iter:1000 PBKDF2"));
  }
  // The plain text travels through a file, so quotes, zero bytes and UTF-8 never meet the shell.
  // `extra` adds openssl options such as -nopad.
  std::string OpensslEnc(const std::string& plain, const std::string& extra = "") {
    std::string stream = OpensslStream();
    fs::path in = dir / "plain.bin";
    { std::ofstream(in, std::ios::binary) << plain; }
    // The inner scope above closes the stream, so the file is complete before openssl opens it.
    // Digits 0 to 63 are the key, 64 to 95 the iv; -A keeps the Base64 on one line, as Enc writes
    // it.
    return RunCommand("openssl enc -aes-256-cbc -K " + stream.substr(0, 64) + " -iv " +
               stream.substr(64, 32) + " -base64 -A " + extra + " -in " + in.string());
  }
  std::string OpensslDec(const std::string& base64) {
    std::string stream = OpensslStream();
    fs::path in = dir / "cipher.txt";
    { std::ofstream(in, std::ios::binary) << base64; }
    return RunCommand("openssl enc -d -aes-256-cbc -K " + stream.substr(0, 64) + " -iv " +
               stream.substr(64, 32) + " -base64 -A -in " + in.string());
  }
  // Must stay declared before `dir`, which is initialised from it.
  mq::test::TempDir temp{"mq-enc"};
  fs::path dir = temp.Path();
};

}  // namespace

TEST_F(EncTest, KeyAndIvAreThePbkdf2StreamOfPasswordAndSalt) {
  for (auto [pass, salt] : {std::pair{"3f9a0c71d2e4b5a68c==", "a0b1c2d3e4f5061728=="},
                            std::pair{"000000000000000000==", "ffffffffffffffffff=="}}) {
    Install(pass, salt);
    std::vector<std::uint8_t> key, iv;
    // Lengths go in as bits and come out as bytes: 256 gives 32, 128 gives 16.
    Enc::GenerateKeyFromPassword(256, key, 128, iv);
    ASSERT_EQ(key.size(), 32u);
    ASSERT_EQ(iv.size(), 16u);
    EXPECT_EQ(Hex(key) + Hex(iv), OpensslStream()) << pass;
  }
}

TEST_F(EncTest, AgreesWithOpensslBothWays) {
  const std::string texts[] = {
      "",                                   // one block of padding only
      "GVehicleSetting",                    // 15 bytes
      "0123456789abcdef",                   // exactly one block: a second block of padding
      "Größe, 車, and an emoji \xF0\x9F\x9A\x97",  // UTF-8
      R"({"GVehicleEngine":8,"IsAutoShift":true,"clutchMaxTorqueTransfer":400.0,"SettingName":"x"})",
  };
  for (const auto& text : texts) {
    std::string ours = Enc::EncryptString(text);
    // Key and iv are fixed per installation, so the cipher texts can be compared character for
    // character.
    EXPECT_EQ(ours, OpensslEnc(text)) << text;
    EXPECT_EQ(OpensslDec(ours), text);
    auto back = Enc::DecryptString(OpensslEnc(text));
    ASSERT_TRUE(back.has_value()) << text;
    EXPECT_EQ(*back, text);
  }
  // 16 bytes need six Base64 groups of four characters, the last one padded.
  EXPECT_EQ(Enc::EncryptString("").size(), 24u) << "one Base64 block of 16 bytes";
}

TEST_F(EncTest, DeterministicPerInstallationAndDifferentAcrossInstallations) {
  std::string a = Enc::EncryptString("Track");
  EXPECT_EQ(Enc::EncryptString("Track"), a);
  EXPECT_EQ(Enc::PASS(), "3f9a0c71d2e4b5a68c==");
  // Only the last digit of the salt changes, 8 to 9; further down the password changes by one
  // digit in the same way.
  Install("3f9a0c71d2e4b5a68c==", "a0b1c2d3e4f5061729==");
  EXPECT_NE(Enc::EncryptString("Track"), a) << "another salt";
  Install("3f9a0c71d2e4b5a68d==", "a0b1c2d3e4f5061728==");
  EXPECT_NE(Enc::EncryptString("Track"), a) << "another password";
  Install("3f9a0c71d2e4b5a68c==", "a0b1c2d3e4f5061728==");
  EXPECT_EQ(Enc::EncryptString("Track"), a);
}

TEST_F(EncTest, WhatDoesNotDecipherGivesNothing) {
  // A whole block whose last plain byte is 0: never valid PKCS#7 padding.
  std::string badPadding = OpensslEnc(std::string(16, '\0'), "-nopad");
  // Guards the setup: with -nopad the 16 bytes stay one block, while normal padding would make it
  // 32 bytes, or 44 characters. A failed command's "<exit ...>" text is caught here as well.
  ASSERT_EQ(badPadding.size(), 24u);
  const std::string cases[] = {
      "",                              // nothing
      "not base64!",                   // other characters
      "QUJD",                          // Base64, but not whole blocks
      "QUJDREVGR0hJSktMTU5PUA",        // unpadded Base64
      "QUJDREVGR0hJSktMTU5PUA=A",      // padding in the middle
      "QUJDREVGR0hJSktMTU5PUA== ",     // trailing blank
      badPadding,
  };
  for (const auto& c : cases) EXPECT_FALSE(Enc::DecryptString(c).has_value()) << c;
}
