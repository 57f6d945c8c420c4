/*
 * Checks that typed settings go through encipherment into the platform store, come back unchanged,
 * and yield the caller's default when the stored text is missing or unusable. Values pass from
 * PlayerPrefsEx through Enc to mq::Prefs, and the tests look into the lower layer by enciphering
 * the key themselves. Each test starts with a store file in its own temporary directory and a
 * fixed password and salt in the shared Const::App fields. Closing the store and setting its path
 * again stands in for a restart of the game.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <limits>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "common/Const.h"
#include "platform/core/Log.h"
#include "platform/prefs/PrefsStore.h"
#include "storage/Enc.h"
#include "support/TempDir.h"
#include "storage/PlayerPrefsEx.h"
#include "vehicle/GVehicleSetting.h"

namespace fs = std::filesystem;
using namespace mirquenta;

namespace {

// The initial values differ from the defaults the tests pass in, so a result shows whether a field
// came from the stored text, the constructor or the default.
struct Layout {
  float Size = 1.5f;
  int Mode = 3;
  std::string Name = "default";
};
MQ_JSON_RECORD(Layout, Size, Mode, Name)

class PlayerPrefsExTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(temp.Made());
    mq::Prefs::SetPath(dir / "prefs.db");
    Install("1b2c3d4e5f60718293==", "9a8b7c6d5e4f302112==");
  }
  // Runs before the members are destroyed, so the store is closed while its directory is still
  // held by `temp`.
  void TearDown() override {
    mq::Prefs::Close();
    Enc::Reset();
    Const::App::PASS.clear();
    Const::App::SALT.clear();
  }
  static void Install(const std::string& pass, const std::string& salt) {
    Const::App::PASS = pass;
    Const::App::SALT = salt;
  }
  // Puts raw text under the enciphered key, as a damaged or foreign entry would be.
  static void StoreRaw(const std::string& key, const std::string& platformValue) {
    // Only the key is enciphered, so that PlayerPrefsEx finds the entry; the value bypasses Enc.
    mq::Prefs::SetString(Enc::EncryptString(key), platformValue);
    mq::Prefs::Save();
  }
  // Reopens the process store from its file.
  void Reopen() {
    mq::Prefs::Close();
    mq::Prefs::SetPath(dir / "prefs.db");
  }
  mq::test::TempDir temp{"mq-ppx"};
  fs::path dir = temp.Path();
};

}  // namespace

TEST_F(PlayerPrefsExTest, KeysAndValuesAreEncipheredAndEveryWriteIsSaved) {
  PlayerPrefsEx::SetString(Const::PrefsKey::GVehicleName, "8");
  auto keys = mq::Prefs::Store().Keys();
  ASSERT_EQ(keys.size(), 1u);
  EXPECT_EQ(keys[0], Enc::EncryptString("GVehicleName"));
  // Comparing cipher texts works because the same text under the same password and salt always
  // enciphers alike.
  EXPECT_EQ(mq::Prefs::GetString(keys[0]), Enc::EncryptString("8"));
  EXPECT_FALSE(mq::Prefs::Store().HasUnsavedChanges());
  // Another connection sees it at once: the write was committed.
  mq::PrefsStore other(dir / "prefs.db");
  EXPECT_EQ(other.GetString(Enc::EncryptString("GVehicleName")), Enc::EncryptString("8"));
}

// An enciphered empty text still fills one padding block, 24 Base64 characters, which is how a
// stored empty string differs from a missing one.
TEST_F(PlayerPrefsExTest, EmptyStringIsStoredAndReadBackAsEmpty) {
  PlayerPrefsEx::SetString("k", "");
  std::string stored = mq::Prefs::GetString(Enc::EncryptString("k"));
  EXPECT_EQ(stored.size(), 24u) << "one padding block";
  EXPECT_EQ(PlayerPrefsEx::GetString("k", "d"), "");
  EXPECT_EQ(PlayerPrefsEx::GetString("absent", "d"), "d");
  EXPECT_FALSE(PlayerPrefsEx::GetString("absent").has_value());
  StoreRaw("blank", "");
  EXPECT_EQ(PlayerPrefsEx::GetString("blank", "d"), "d") << "an empty platform value is missing";
}

TEST_F(PlayerPrefsExTest, AnotherInstallationReadsNothing) {
  PlayerPrefsEx::SetInt(Const::PrefsKey::Track, 12);
  Reopen();
  EXPECT_EQ(PlayerPrefsEx::GetInt(Const::PrefsKey::Track, 5), 12) << "survives a restart";
  // With another salt the key itself enciphers differently, so the 12 is not found, and the write
  // below adds a second entry instead of replacing the first.
  Install("1b2c3d4e5f60718293==", "000000000000000000==");
  EXPECT_EQ(PlayerPrefsEx::GetInt(Const::PrefsKey::Track, 5), 5);
  PlayerPrefsEx::SetInt(Const::PrefsKey::Track, 3);
  EXPECT_EQ(mq::Prefs::Store().Keys().size(), 2u) << "a different platform key";
}

// Surrounding blanks and a single sign are accepted. Anything left over after the number, or a
// value outside int, gives the default rather than a partial or clamped result: 2147483647 fits,
// 2147483648 gives 5.
TEST_F(PlayerPrefsExTest, IntegersParseStrictlyAndFallBackToTheDefault) {
  struct Case {
    const char* stored;
    int expected;
  };
  const Case cases[] = {
      {"42", 42},      {"-7", -7},           {" 42 ", 42},          {"+9", 9},
      {"abc", 5},      {"12x", 5},           {"", 5},               {"1.5", 5},
      {"2147483647", 2147483647},            {"2147483648", 5},     {"-2147483649", 5},
      {"+-7", 5},      {"--7", 5},           {"++7", 5},
  };
  for (const auto& c : cases) {
    PlayerPrefsEx::SetString("n", c.stored);
    EXPECT_EQ(PlayerPrefsEx::GetInt("n", 5), c.expected) << '"' << c.stored << '"';
  }
  EXPECT_EQ(PlayerPrefsEx::GetInt("absent", 5), 5);
  PlayerPrefsEx::SetInt("n", -123456);
  // Integers are stored as plain decimal text under the cipher, so the string getter can read
  // them.
  EXPECT_EQ(PlayerPrefsEx::GetString("n", ""), "-123456");
}

TEST_F(PlayerPrefsExTest, FloatsUseShortestTextWhateverTheLocale) {
  const float values[] = {0.1f, 80.0f, -40.5f, 1e-7f, 3.4028235e38f, 1.0f / 3.0f};
  for (float v : values) {
    PlayerPrefsEx::SetFloat("f", v);
    // Exact equality is intended: the shortest text still has to identify the same float.
    EXPECT_EQ(PlayerPrefsEx::GetFloat("f", 9.0f), v);
  }
  PlayerPrefsEx::SetFloat("f", 0.1f);
  EXPECT_EQ(PlayerPrefsEx::GetString("f", ""), "0.1");
  // A decimal comma, spelled-out non-finite values, a number beyond float range (1e99) and a
  // double sign all count as unreadable.
  for (const char* bad : {"1,5", "nan", "-nan", "inf", "-inf", "infinity", "x", "", "1e99", "+-1.5"}) {
    PlayerPrefsEx::SetString("f", bad);
    EXPECT_EQ(PlayerPrefsEx::GetFloat("f", 9.0f), 9.0f) << bad;
  }
}

// What is written is what is read: a value that is not finite is refused at write time, so the
// stored value (or its absence) stays, and the refusal is reported once rather than per write.
TEST_F(PlayerPrefsExTest, NonFiniteFloatsAreRefusedAndTheStoredValueStays) {
  const std::pair<const char*, float> cases[] = {
      {"+inf", std::numeric_limits<float>::infinity()},
      {"-inf", -std::numeric_limits<float>::infinity()},
      {"nan", std::numeric_limits<float>::quiet_NaN()},
  };
  for (const auto& [name, bad] : cases) {
    SCOPED_TRACE(name);
    PlayerPrefsEx::SetFloat("f", 2.5f);
    // The capture lives for one pass. Two refused writes give one warning, and the next pass
    // expects its own, so the reporting must start over between passes.
    mq::LogCapture log;
    PlayerPrefsEx::SetFloat("f", bad);
    PlayerPrefsEx::SetFloat("f", bad);
    EXPECT_EQ(log.Count(mq::LogLevel::Warning), 1);
    EXPECT_TRUE(log.Contains("f not saved"));
    EXPECT_EQ(PlayerPrefsEx::GetString("f", ""), "2.5");
    Reopen();
    EXPECT_EQ(PlayerPrefsEx::GetFloat("f", 9.0f), 2.5f);

    // The key has never been written, so the refusal must leave it absent rather than create an
    // entry.
    PlayerPrefsEx::SetFloat(std::string("absent-") + name, bad);
    EXPECT_FALSE(PlayerPrefsEx::GetString(std::string("absent-") + name).has_value());
    EXPECT_EQ(PlayerPrefsEx::GetFloat(std::string("absent-") + name, 9.0f), 9.0f);
  }
}

TEST_F(PlayerPrefsExTest, ValuesThatDoNotDecipherGiveTheDefault) {
  Layout def;
  def.Name = "def";
  // In turn: not Base64, too short for a block, and 24 characters, the length of a real block, so
  // that its length alone does not rule it out.
  for (const char* raw : {"garbage!", "QUJD", "QUJDREVGR0hJSktMTU5PUA=="}) {
    StoreRaw("x", raw);
    EXPECT_EQ(PlayerPrefsEx::GetString("x", "d"), "d") << raw;
    EXPECT_EQ(PlayerPrefsEx::GetInt("x", 5), 5);
    EXPECT_EQ(PlayerPrefsEx::GetObject<Layout>("x", def).Name, "def");
  }
}

TEST_F(PlayerPrefsExTest, ObjectsReadIntoAFreshRecordOrGiveTheDefault) {
  Layout def;
  def.Name = "def";
  EXPECT_EQ(PlayerPrefsEx::GetObject("absent", def).Name, "def");

  // Fields missing from the text keep their constructor values: Mode stays 3. The passed default
  // is used only as a whole, when no record can be read.
  PlayerPrefsEx::SetString("o", R"({"Name":"only name"})");
  Layout got = PlayerPrefsEx::GetObject("o", def);
  EXPECT_EQ(got.Name, "only name");
  EXPECT_EQ(got.Mode, 3) << "constructor value, not the default's";
  EXPECT_EQ(got.Size, 1.5f);

  // "[1,2,3]" and "42" are valid JSON but not objects, so they are turned down like broken text.
  for (const char* text : {"not json", "[1,2,3]", "42", ""}) {
    PlayerPrefsEx::SetString("o", text);
    EXPECT_EQ(PlayerPrefsEx::GetObject("o", def).Name, "def") << text;
  }

  GVehicleSetting s;
  s.GVehicleEngine = GVehicleEngine::b4_200hp_tgt86;
  s.clutchMaxTorqueTransfer = 400.0f;
  s.BodyColor = {1.0f, 0.1f, 0.2f, 1.0f};
  s.SettingName = "mine";
  PlayerPrefsEx::SetObject(Const::PrefsKey::GVehicleSetting, s);
  Reopen();
  EXPECT_EQ(PlayerPrefsEx::GetObject(Const::PrefsKey::GVehicleSetting, GVehicleSetting{}), s);
}

// Each collection is stored inside a JSON object, under "array", "list", or the parallel "keys"
// and "values".
TEST_F(PlayerPrefsExTest, CollectionsGoThroughTheirWrappers) {
  PlayerPrefsEx::SetArray<int>("a", {3, 1, 2});
  EXPECT_EQ(PlayerPrefsEx::GetString("a", ""), R"({"array":[3,1,2]})");
  EXPECT_EQ(PlayerPrefsEx::GetArray<int>("a", {}), (std::vector<int>{3, 1, 2}));
  EXPECT_EQ(PlayerPrefsEx::GetArray<int>("absent", {9}), std::vector<int>{9});

  // Enum values are written as their numbers, and the order of the list is kept.
  PlayerPrefsEx::SetList<GWheelName>("l", {GWheelName::Car_Wheel_34, GWheelName::Car_Wheel_1});
  EXPECT_EQ(PlayerPrefsEx::GetString("l", ""), R"({"list":[34,1]})");
  EXPECT_EQ(PlayerPrefsEx::GetList<GWheelName>("l", {}),
            (std::vector<GWheelName>{GWheelName::Car_Wheel_34, GWheelName::Car_Wheel_1}));

  // std::map sorts its keys, so "a" comes first in the text although "b" is listed first here; the
  // values follow the same order, 2.0 before 0.5.
  std::map<std::string, float> dic{{"b", 0.5f}, {"a", 2.0f}};
  PlayerPrefsEx::SetDictionary("d", dic);
  EXPECT_EQ(PlayerPrefsEx::GetString("d", ""), R"({"keys":["a","b"],"values":[2.0,0.5]})");
  EXPECT_EQ(PlayerPrefsEx::GetDictionary("d", std::map<std::string, float>{}), dic);
  // The stored text does not depend on the map type, so an unordered map can read what an ordered
  // one wrote.
  auto unordered = PlayerPrefsEx::GetDictionary("d", std::unordered_map<std::string, float>{});
  EXPECT_EQ(unordered.size(), 2u);

  const std::map<std::string, float> def{{"def", 1.0f}};
  // Two keys with one value give the whole default, not a map with just "a".
  PlayerPrefsEx::SetString("d", R"({"keys":["a","b"],"values":[1.0]})");
  EXPECT_EQ(PlayerPrefsEx::GetDictionary("d", def), def) << "keys and values differ in length";
  // For a repeated key the later value wins, here 2.0.
  PlayerPrefsEx::SetString("d", R"({"keys":["a","a"],"values":[1.0,2.0]})");
  EXPECT_EQ(PlayerPrefsEx::GetDictionary("d", def), (std::map<std::string, float>{{"a", 2.0f}}));
  EXPECT_EQ(PlayerPrefsEx::GetDictionary("absent", def), def);
}

TEST_F(PlayerPrefsExTest, DeleteKeyAndDeleteAllReachTheFile) {
  // Password and salt go straight to mq::Prefs, unenciphered, since they are what deciphering the
  // other entries depends on.
  mq::Prefs::SetString(Const::PrefsKey::PASS, Const::App::PASS);
  mq::Prefs::SetString(Const::PrefsKey::SALT, Const::App::SALT);
  PlayerPrefsEx::SetInt(Const::PrefsKey::UserSettingNum, 2);
  PlayerPrefsEx::SetInt(Const::PrefsKey::Track, 7);
  PlayerPrefsEx::DeleteKey(Const::PrefsKey::Track);
  // Reading after a reopen shows that the deletion reached the file and left the other entries
  // alone.
  Reopen();
  EXPECT_EQ(PlayerPrefsEx::GetInt(Const::PrefsKey::Track, 5), 5);
  EXPECT_EQ(PlayerPrefsEx::GetInt(Const::PrefsKey::UserSettingNum, 1), 2);
  EXPECT_EQ(mq::Prefs::GetString(Const::PrefsKey::PASS), Const::App::PASS);

  // Clears the whole platform store, including entries that were not written through
  // PlayerPrefsEx.
  PlayerPrefsEx::DeleteAll();
  Reopen();
  EXPECT_TRUE(mq::Prefs::Store().Keys().empty()) << "password and salt go too";
}
