/*
 * Pins down constants and small helpers that stored data, the server and the user interface depend
 * on: preference keys, default addresses, volume conversion, palette colours, text shortening and
 * enumeration values. Nearly all of it compares results with literal tables, so a changed constant
 * shows up as a failed row. The exception is the latest-version test, which starts a real HTTP
 * endpoint on the local machine and fetches the version with the game's own web client. The
 * enumeration tests work together: one fixes counts and selected numbers, the other fixes member
 * names in order.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <cmath>
#include <regex>
#include <set>
#include <string>
#include <thread>

#include "common/Const.h"
#include "common/StringExtension.h"
#include "common/TovikColor.h"
#include "common/Track.h"
#include "platform/web/WebRequest.h"
#include "server/HttpEndpoint.h"
#include "vehicle/GVehicleEnums.h"

using namespace mirquenta;

TEST(Const, PlainStoreKeysAndAgreementHaveTheirFixedForms) {
  const std::string plain[] = {Const::PrefsKey::PASS, Const::PrefsKey::SALT,
                               Const::PrefsKey::TermOfUseAgreement, Const::PrefsKey::Tutorial};
  // These keys are listed only so that none of the plain keys can coincide with one of them.
  const std::set<std::string> enciphered = {
      Const::PrefsKey::PedalSetting,     Const::PrefsKey::ConfigSetting,
      Const::PrefsKey::GVehicleName,     Const::PrefsKey::GVehicleSetting,
      Const::PrefsKey::NetworkUISetting, Const::PrefsKey::Track,
      Const::PrefsKey::UserSettingNum};
  // regex_match has to match the whole string, so a key is exactly 20 characters: 18 letters or
  // digits and two equals signs.
  const std::regex form("[A-Za-z0-9]{18}==");
  std::set<std::string> seen;
  for (const auto& key : plain) {
    EXPECT_TRUE(std::regex_match(key, form)) << key;
    EXPECT_FALSE(enciphered.count(key)) << key;
    seen.insert(key);
  }
  // The set drops duplicates, so two equal keys would leave fewer than four.
  EXPECT_EQ(seen.size(), 4u) << "all four differ";
  EXPECT_TRUE(std::regex_match(Const::App::Agreement, std::regex("[a-z0-9]{7}")));
  EXPECT_TRUE(std::regex_match(Const::App::Version, std::regex("[0-9]+\\.[0-9]+\\.[0-9]+")));
  // MQ_VERSION is a macro, not defined in this test, so the constant and the macro have to be
  // changed together.
  EXPECT_EQ(Const::App::Version, MQ_VERSION);
}

TEST(Const, EndpointsDefaultToLoopback) {
  // rfind with start position 0 can match only at the beginning, which makes it a prefix test. The
  // port after the colon is left open here.
  for (const std::string* url : {&Const::App::LatestVersionURL, &Const::App::Mirquenta_docs_URL,
                                 &Const::App::Bluvo_website_URL, &Const::App::Twitter_URL,
                                 &Const::App::Youtube_URL})
    EXPECT_EQ(url->rfind("http://127.0.0.1:", 0), 0u) << *url;
}

// The game's default latest-version address is one a server started with its defaults answers:
// its port is the server's HTTP port, and the game's web client, asking for its path, gets the
// published version.
TEST(Const, DefaultLatestVersionAddressIsServedByTheServersDefaultEndpoint) {
  const std::string url = Const::App::LatestVersionURL;
  mq::web::ParsedUrl parts;
  std::string error;
  ASSERT_TRUE(mq::web::ParseUrl(url, parts, error)) << url << ": " << error;
  EXPECT_EQ(parts.scheme, "http") << url;
  EXPECT_EQ(parts.host, "127.0.0.1") << url;
  // Compares with a default-constructed config, so changing the default port on one side alone
  // fails here.
  EXPECT_EQ(parts.port, mq::server::HttpConfig{}.port) << url;

  mq::server::HttpConfig config;
  config.port = 0;  // any free port: the path is what is under test here
  // An unusual version makes sure that the answer comes from this config and not from a built-in
  // default.
  config.latestVersion = "3.14.15";
  mq::server::HttpEndpoint endpoint(config, {});
  ASSERT_TRUE(endpoint.Start(error)) << error;
  mq::web::WebClient client;
  // With port 0 the real number is known only after Start, so it comes from the endpoint, while
  // the path still comes from the constant.
  auto request = client.Get("http://127.0.0.1:" + std::to_string(endpoint.Port()) + parts.path);
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // The request is driven by calling Poll until it is done. The ten-second limit turns a lost
  // answer into a failure instead of a hang, and the steady clock ignores changes to the system
  // time.
  while (!request->IsDone() && std::chrono::steady_clock::now() < end) {
    client.Poll();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_TRUE(request->IsDone()) << url;
  EXPECT_TRUE(request->Response().Ok()) << url << ": " << request->Response().error;
  EXPECT_EQ(request->Response().text, "3.14.15") << url;
  endpoint.Stop();
}

TEST(Const, VolumeMapsLinearlyOntoTheDecibelRange) {
  struct Case {
    float percent;
    float db;
  };
  // The mapping is percent * 0.8 - 80 after limiting percent to 0..100. So 25 gives 20 - 80 = -60,
  // while -10 counts as 0 and 150 as 100.
  const Case cases[] = {{0, -80}, {50, -40}, {100, 0}, {25, -60}, {-10, -80}, {150, 0}};
  for (const auto& c : cases) EXPECT_FLOAT_EQ(Const::Audio::VolumeToDecibel(c.percent), c.db);
  // Comparisons with NaN are false, so limiting the range alone could let it through. It must give
  // the lowest level.
  EXPECT_EQ(Const::Audio::VolumeToDecibel(std::nanf("")), Const::Audio::ExposedParams::MinDB);
}

TEST(TovikColor, PaletteAndButtonBlocks) {
  struct Case {
    mq::Color color;
    int r, g, b;
  };
  const Case cases[] = {
      {TovikColor::Black(), 0, 0, 0},         {TovikColor::White(), 255, 255, 255},
      {TovikColor::GunMetalic(), 60, 60, 60}, {TovikColor::Blue(), 0, 0, 165},
      {TovikColor::Purple(), 159, 0, 255},    {TovikColor::Pink(), 255, 0, 194},
      {TovikColor::Red(), 255, 0, 0},         {TovikColor::Orange(), 244, 108, 0},
      {TovikColor::Yellow(), 255, 235, 4},    {TovikColor::LightGreen(), 125, 255, 0},
      {TovikColor::Green(), 0, 255, 0},       {TovikColor::UIPurple(), 69, 93, 200},
  };
  for (const auto& c : cases) {
    // Channels are stored as fractions of 1, so they are scaled back to bytes. FLOAT_EQ allows for
    // rounding in values such as 108 / 255 * 255.
    EXPECT_FLOAT_EQ(c.color.r * 255.0f, static_cast<float>(c.r));
    EXPECT_FLOAT_EQ(c.color.g * 255.0f, static_cast<float>(c.g));
    EXPECT_FLOAT_EQ(c.color.b * 255.0f, static_cast<float>(c.b));
    EXPECT_EQ(c.color.a, 1.0f);
  }
  // Kept out of the table because 0.5 * 255 is 127.5, which no whole byte value can express.
  EXPECT_EQ(TovikColor::Gray(), mq::Color(0.5f, 0.5f, 0.5f, 1.0f));

  auto able = TovikColor::AbleBtnColorBlock();
  EXPECT_EQ(able.normalColor, mq::Color::FromBytes(69, 93, 115));
  EXPECT_EQ(able.highlightedColor, able.normalColor);
  EXPECT_EQ(able.pressedColor, mq::Color::FromBytes(200, 200, 200));
  EXPECT_EQ(able.disabledColor, able.pressedColor);
  auto disabled = TovikColor::DisableBtnColorBlock();
  // A disabled button must look the same in every state, so hovering over it or pressing it gives
  // no response.
  for (auto c : {disabled.normalColor, disabled.highlightedColor, disabled.pressedColor,
                 disabled.disabledColor})
    EXPECT_EQ(c, mq::Color::FromBytes(200, 200, 200));
  for (auto block : {able, disabled}) {
    EXPECT_FLOAT_EQ(block.fadeDuration, 0.1f);
    EXPECT_EQ(block.colorMultiplier, 1.0f);
  }
}

// The limit covers only the kept text; the three dots are added on top of it. Text that fits
// exactly stays as it is, and a character that needs two units is kept whole or dropped whole.
TEST(StringExtension, ToEllipsisCountsUtf16Units) {
  struct Case {
    std::string value;
    int num;
    std::string expected;
  };
  const std::string seventeen = "abcdefghijklmnopq";
  const std::string car = "\xF0\x9F\x9A\x97";  // outside the BMP: two UTF-16 units
  const Case cases[] = {
      {seventeen, 17, seventeen},
      {seventeen + "r", 17, seventeen + "..."},
      {"", 17, ""},
      {"abc", 0, "..."},
      {"\xE8\xBB\x8A\xE8\xBB\x8A\xE8\xBB\x8A", 2, "\xE8\xBB\x8A\xE8\xBB\x8A..."},  // CJK: 1 unit each
      {"ab" + car, 4, "ab" + car},
      {"ab" + car + "c", 4, "ab" + car + "..."},
      {"abc" + car + "d", 4, "abc..."},  // the pair would be cut: left out whole
  };
  // In the last row "abc" takes 3 of the 4 units and the car needs 2, so it doesn't fit and the
  // result is "abc...". After "ab" it fits exactly.
  for (const auto& c : cases)
    EXPECT_EQ(StringExtension::ToEllipsis(c.value, c.num), c.expected) << c.value << " " << c.num;
  // Counts bytes of the result: 17 kept letters plus 3 dots. A single ellipsis character would
  // take 3 bytes too, which is why the table also compares the text.
  EXPECT_EQ(StringExtension::ToEllipsis(seventeen + "r", 17).size(), 20u);
}

TEST(Enumerations, StoredValuesAreFixed) {
  // Adding or removing a member fails here first. The numbers checked below then show whether the
  // existing members have moved.
  EXPECT_EQ(kAll<GVehicleName>.size(), 42u);
  EXPECT_EQ(kAll<GVehicleEngine>.size(), 42u);
  EXPECT_EQ(kAll<GVehicleTire>.size(), 10u);
  EXPECT_EQ(kAll<GEngineSound>.size(), 38u);
  EXPECT_EQ(kAll<GTurbo>.size(), 20u);
  EXPECT_EQ(kAll<GWheelName>.size(), 43u);
  EXPECT_EQ(kAll<Track>.size(), 18u);
  // Members that are values 0..n-1 in order.
  for (std::size_t i = 0; i < kAll<GVehicleName>.size(); ++i) EXPECT_EQ(ToInt(kAll<GVehicleName>[i]), static_cast<int>(i));
  for (std::size_t i = 0; i < kAll<GVehicleEngine>.size(); ++i) EXPECT_EQ(ToInt(kAll<GVehicleEngine>[i]), static_cast<int>(i));
  for (std::size_t i = 0; i < kAll<GEngineSound>.size(); ++i) EXPECT_EQ(ToInt(kAll<GEngineSound>[i]), static_cast<int>(i));
  EXPECT_EQ(ToInt(GVehicleName::tgt86), 8);
  EXPECT_EQ(ToInt(GVehicleName::mb190e2_5), 41);
  EXPECT_EQ(ToInt(GVehicleEngine::b4_200hp_tgt86), 8);
  EXPECT_EQ(ToInt(GVehicleEngine::i4_235hp_mb190e2_5), 41);
  EXPECT_EQ(ToInt(GEngineSound::rotary_x7_turbo1), 37);
  EXPECT_EQ(ToInt(GTurbo::Sound_1), 0);
  // Together with the count of 20 and Sound_1 at 0, this fixes both ends of the range. GTurbo has
  // no list of names in the next test.
  EXPECT_EQ(ToInt(GTurbo::Sound_20), 19);
  EXPECT_EQ(ToInt(GVehicleTire::Racing_Soft), 9);
  EXPECT_EQ(ToInt(GVehicleDrive::FWD), 2);
  EXPECT_EQ(ToInt(GDifferential::LSD_ClutchPack), 2);
  EXPECT_EQ(ToInt(GVehicleState::Show), 3);
  EXPECT_EQ(ToInt(GVehicleClientMode::Remote), 1);
  EXPECT_EQ(ToInt(Track::Darlingtom), 5);
  EXPECT_EQ(ToInt(Track::AutumnHills3), 16);
  EXPECT_EQ(ToInt(Track::DriftRink2), 17);
  // Rims are numbered by name; 0 and 33 name no rim.
  for (auto rim : kAll<GWheelName>)
    EXPECT_EQ(ToString(rim), "Car_Wheel_" + std::to_string(ToInt(rim)));
  // FromInt doesn't reject unknown numbers, so callers have to ask IsDefined. The values 1 to 44
  // without 33 make up the 43 rims counted above.
  EXPECT_FALSE(IsDefined(FromInt<GWheelName>(0)));
  EXPECT_FALSE(IsDefined(FromInt<GWheelName>(33)));
  EXPECT_TRUE(IsDefined(FromInt<GWheelName>(44)));
  EXPECT_FALSE(IsDefined(FromInt<GWheelName>(45)));
  EXPECT_EQ(ToString(GVehicleTire::Normal_Mid), "Normal_Mid");
}

// Member names in value order: a stored or transmitted number must keep naming the same member.
TEST(Enumerations, MembersInValueOrder) {
  // Joins the names with single spaces, so one string comparison catches a renamed, moved, added
  // or missing member. The separator is left out while the result is still empty.
  auto names = [](const auto& all) {
    std::string out;
    for (auto member : all) out += (out.empty() ? "" : " ") + std::string(ToString(member));
    return out;
  };
  EXPECT_EQ(names(kAll<GVehicleName>),
      "mfd tae86 ta80 nr35 be89 mjcw be92 nr34 tgt86 evoX hef8 svgts13 nz34 be30 cc6 sgr "
      "mfd_han ar8 f458 svgts02 tx100mk2 bgnx dchar70 fsgt500 ns14 amdb9 f500l ns15 llp560 "
      "tx100mk2_st cczlr ccss69 dchell nc110 p997_rs dram fsgt500_68 vw5k tgt86_dspec be92_rs "
      "ns14_st mb190e2_5");
  EXPECT_EQ(names(kAll<GVehicleEngine>),
      "i6_280hp_ta80 rotary_280hp_ms3df i4_140hp_t68ea v6_490hp_nr35 i6_340hp_be89 "
      "i4_200hp_mjcw v8_420hp_be92 i6_300hp_nr34 b4_200hp_tgt86 i4_300hp_evoX i4_160hp_hef8 "
      "v10_650hp_svgts13 v6_340hp_nz34 i4_230hp_be30 v8_650hp_cc6 b4_310hp_sgr "
      "r2_420hp_mfd_han v8_420hp_ar8 v8_580hp_f458 v8_460hp_svgts02 i6_280hp_tx100mk2 "
      "v6_300hp_bgnx v8_400hp_dchar70 v8_670hp_fsgt500 i4_220hp_ns14 v12_460hp_amdb9 "
      "i4_66hp_f500l i4_250hp_ns15 v10_560hp_llp560 i6_500hp_tx100mk2_st v8_600hp_cczlr "
      "v8_350hp_ccss69 v8_700hp_dchell i6_160hp_nc110 b6_500hp_p997_rs v8_420hp_dram "
      "v8_350hp_fsgt500_68 i4_250hp_vw5k b4_500hp_tgt86_dspec v8_750hp_be92_rs "
      "i4_450hp_ns14_st i4_235hp_mb190e2_5");
  EXPECT_EQ(names(kAll<GEngineSound>),
      "boxer_german boxer_japanese boxer_japanese2 diesel_2dot5_german i4_german i4_german2 "
      "i4_german3 i4_japanese i4_japanese_vtec i4_serbian i6_german i6_german_free i6_japanese "
      "i6_japanese_2 i6m_german i6m_german_2 i6m_german_3 rotary_4_rotor rotary_x3 rotary_x7 "
      "rotary_x8_1 rotary_x8_2 rotary_x8_3 rotary_x8_free v6_japanese v6_japanese_2 "
      "v8_american_classic v8_american_modern v8_german v8_italian v8m_german v8m_german_2 "
      "v8m_german_3 v10_german v10_italian v12_british v12_italian rotary_x7_turbo1");
  EXPECT_EQ(names(kAll<GVehicleTire>),
      "Waste Normal_Hard Normal_Mid Normal_Soft Sports_Hard Sports_Mid Sports_Soft Racing_Hard "
      "Racing_Mid Racing_Soft");
  // Two short lists are joined into one comparison; the split falls after FWD, where the
  // differential names begin.
  EXPECT_EQ(names(kAll<GVehicleDrive>) + " " + names(kAll<GDifferential>), "FR FF FWD Open Locked LSD_ClutchPack");
  EXPECT_EQ(names(kAll<GVehicleState>) + " " + names(kAll<GVehicleClientMode>), "Hide Stealth Release_Stealth Show Local Remote");
}
