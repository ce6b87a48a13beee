/*
 * Exercises the path of a generated nickname: text is split into a word list, the generator picks
 * a list by the selected language and draws from it, and a car's value keeps the first name it
 * gets. Text tokens then pass names on to listeners. Settings, localisation and the random state
 * are shared by the whole process, so the fixture resets them around each test. Components are
 * configured on inactive objects and wake when these are activated.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/Event.h"
#include "engine/Random.h"
#include "engine/Resources.h"
#include "engine/Settings.h"
#include "net/Client.h"
#include "network/NetworkClient.h"
#include "network/Nickname.h"
#include "network/NicknameGenerator.h"
#include "network/NicknameTextTokens.h"
#include "network/NicknameValue.h"
#include "presentation/Language.h"
#include "presentation/Localisation.h"
#include "testing/WorldFixture.h"

namespace {

using Engine::LogType;
using GameKit::NicknameGenerator;
using GameKit::NicknameValue;
using Item = NicknameGenerator::LocalizedItem;
using UniLocalisation::ESystemLanguage;

// The error a value logs each time it is resolved without finding a name. Tests count it to see
// when resolving happens.
constexpr const char* kNullLine = "GameKit::NicknameValue: null";

// A list read from text, as if loaded from its resource.
std::shared_ptr<Item> List(std::vector<std::string> codes, const std::string& words) {
    auto item = std::make_shared<Item>();
    item->_languageCodes = std::move(codes);
    // Parsing also sets _loaded, so the list counts as loaded although it names no resource.
    item->LoadFromText(words);
    return item;
}

// Gives each test a world with no selected language or open settings left over from an earlier
// one, and helpers that build components ready to wake.
class NicknameGeneratorTest : public Testing::WorldTest {
protected:
    NicknameGeneratorTest() {
        Engine::Settings::Close();
        UniLocalisation::Localisation::Reset();
        // The fixed seed makes the draws repeat from run to run, so a test of random order cannot
        // fail by chance now and then.
        Engine::Random::InitState(11);
    }
    ~NicknameGeneratorTest() override {
        // The world goes first, so its components are torn down before the settings close and the
        // localisation is reset.
        worldPtr_.reset();
        Engine::Settings::Close();
        UniLocalisation::Localisation::Reset();
    }

    UniLocalisation::Language& MakeLanguage() {
        Engine::SceneObject& object = world.CreateObject("Language");
        // Kept inactive until the table of languages is filled, so the component does not wake
        // with an empty one.
        object.SetActive(false);
        auto& language = object.AddComponent<UniLocalisation::Language>();
        language.supportedLanguages = {{ESystemLanguage::English, "en"},
                                       {ESystemLanguage::French, "fr"},
                                       {ESystemLanguage::German, "de"},
                                       {ESystemLanguage::Italian, "it"}};
        object.SetActive(true);
        return language;
    }

    NicknameGenerator& MakeGenerator(std::shared_ptr<Item> fallback,
                                     std::vector<std::shared_ptr<Item>> variants) {
        Engine::SceneObject& object = world.CreateObject("NicknameGenerator");
        // The lists are set before activation, so the generator wakes with its fallback and
        // variants in place.
        object.SetActive(false);
        auto& generator = object.AddComponent<NicknameGenerator>();
        generator.SetFallback(std::move(fallback));
        generator.SetVariants(std::move(variants));
        object.SetActive(true);
        return generator;
    }

    // Builds a car name whose mode and text are set before it wakes. Waking already resolves the
    // name, so Fixed mode with the default empty text logs kNullLine once before this returns.
    NicknameValue& MakeValue(NicknameValue::Mode mode, const std::string& fixed = {}) {
        Engine::SceneObject& object = world.CreateObject("Car");
        object.SetActive(false);
        auto& value = object.AddComponent<NicknameValue>();
        value.SetMode(mode);
        value.SetFixedValue(fixed);
        object.SetActive(true);
        return value;
    }
};

TEST(NicknameListTest, SplitsAtTabsAndLineFeedsAndKeepsTheLengthsInRange) {
    struct Case {
        const char* text;
        std::vector<std::string> kept;
    };
    // Names of 3 to 12 characters are kept. In the carriage return case "ab\r" just reaches 3,
    // "abcdefghijkl\r" is dropped at 13 and "abcdefghijk\r" fits at 12. In the accented case the
    // second name is 12 characters but 24 bytes, so a byte count would drop it.
    const Case cases[] = {
        // Two, three, thirteen and seven letters.
        {"ab\nabc\tabcdefghijklm\nabcdefg", {"abc", "abcdefg"}},
        {"\n\n\tabc\t\t\n", {"abc"}},
        // A carriage return is part of the name and counts towards its length.
        {"ab\r\nabcdefghijkl\r\nabcdefghijk\r\n", {"ab\r", "abcdefghijk\r"}},
        // Lengths are characters as other clients count them (UTF-16), not bytes.
        {"\xc3\xa9t\xc3\xa9\n\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3"
         "\xa9\xc3\xa9\xc3\xa9\xc3\xa9",
         {"\xc3\xa9t\xc3\xa9",
          "\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9"
          "\xc3\xa9"}},
        // Bytes that are no UTF-8 make no name.
        {"ab\xff\xfe\nabcd", {"abcd"}},
        {"", {}},
    };
    for (const Case& c : cases) {
        Item item;
        item.LoadFromText(c.text);
        EXPECT_TRUE(item._loaded);
        // PrintToString escapes control characters and broken bytes, which keeps a failure message
        // readable.
        EXPECT_EQ(item._nicknames, c.kept) << testing::PrintToString(std::string(c.text));
    }
}

TEST_F(NicknameGeneratorTest, TheFirstVariantNamingTheLanguageIsUsedElseTheFallback) {
    UniLocalisation::Language& language = MakeLanguage();
    auto english = List({"en"}, "Alpha");
    auto french = List({"fr"}, "Bravo");
    auto germanAndFrenchLater = List({"de", "fr"}, "Charlie");
    auto german = List({"xx", "de"}, "Delta");
    auto noCodes = List({}, "Echo");
    // Order decides between variants: "de" is served by german, which comes before
    // germanAndFrenchLater, and "fr" by french for the same reason. The null entry and the list
    // without codes must be passed over, and a list may match by any of its codes, as german does
    // by its second.
    NicknameGenerator& generator =
        MakeGenerator(english, {nullptr, noCodes, french, german, germanAndFrenchLater});

    EXPECT_EQ(generator.item(), english.get()) << "en is listed by no variant";
    // The generator is not told of the switch. Its item has to follow the selected language by
    // itself.
    language.SetSelectedLanguageCode("de");
    EXPECT_EQ(generator.item(), german.get());
    EXPECT_EQ(generator.GetRandomNickname(), "Delta");
    language.SetSelectedLanguageCode("fr");
    EXPECT_EQ(generator.GetRandomNickname(), "Bravo");
    language.SetSelectedLanguageCode("it");
    EXPECT_EQ(generator.item(), english.get());
    EXPECT_EQ(generator.GetRandomNickname(), "Alpha");
}

TEST_F(NicknameGeneratorTest, WithoutLanguageOrFallbackThereIsNoName) {
    // The only list serves "en", so a generator that assumed English without a Language would
    // wrongly return "Alpha".
    NicknameGenerator& generator = MakeGenerator(nullptr, {List({"en"}, "Alpha")});
    // No Language: the code is "(null)", which no list serves.
    EXPECT_EQ(generator.item(), nullptr);
    EXPECT_EQ(generator.GetRandomNickname(), "");
}

TEST_F(NicknameGeneratorTest, NamesRepeatOnlyOnceTheListIsUsedUp) {
    NicknameGenerator& generator = MakeGenerator(List({}, "Ann\nBob\nCid\nDan"), {});
    const std::set<std::string> all{"Ann", "Bob", "Cid", "Dan"};
    std::set<std::string> firstPicks;
    for (int round = 0; round < 50; ++round) {
        std::set<std::string> seen;
        for (int i = 0; i < 4; ++i) {
            seen.insert(generator.GetRandomNickname());
        }
        // Four draws yield four different names only if none repeats. Independent draws would
        // manage that in 24 of 256 rounds, about 9%, so fifty rounds in a row show that the list
        // is used up before it starts again.
        EXPECT_EQ(seen, all) << "round " << round;
    }
    // The order differs from round to round: every name comes first in some round.
    for (int round = 0; round < 50; ++round) {
        firstPicks.insert(generator.GetRandomNickname());
        // The other three names are drawn and dropped so that the next round starts on a fresh
        // pass through the list. Without this, firstPicks would gather names from the middle of a
        // pass.
        for (int i = 0; i < 3; ++i) {
            generator.GetRandomNickname();
        }
    }
    EXPECT_EQ(firstPicks, all);
}

TEST_F(NicknameGeneratorTest, AMissingWordListIsLoggedAndGivesNoName) {
    auto missing = std::make_shared<Item>();
    missing->_textAsset = "nicknames/none-such.txt";
    // No name has been asked for when the error is checked, so the read must already have been
    // tried while the generator was set up.
    NicknameGenerator& generator = MakeGenerator(missing, {});
    EXPECT_TRUE(log().Contains(LogType::Error,
                               "NicknameGenerator: cannot read the word list "
                               "nicknames/none-such.txt"));
    EXPECT_EQ(generator.GetRandomNickname(), "");
    // Read once: asking again does not try the file again.
    log().Clear();
    EXPECT_EQ(generator.GetRandomNickname(), "");
    EXPECT_TRUE(log().Lines(LogType::Error).empty());
}

TEST_F(NicknameGeneratorTest, TheShippedListsLoadWithEnoughNames) {
    for (const char* asset : {"nicknames/en.txt", "nicknames/fr.txt", "nicknames/de.txt"}) {
        SCOPED_TRACE(asset);
        Item item;
        item._textAsset = asset;
        item.Load();
        const std::optional<std::string> text = Engine::Resources::LoadText(asset);
        // Must stop the test here on failure, because the text is dereferenced below.
        ASSERT_TRUE(text.has_value());
        // Every line is a name: none is skipped for its length.
        const auto lines = static_cast<std::size_t>(std::count(text->begin(), text->end(), '\n'));
        EXPECT_GE(item._nicknames.size(), 30u);
        // Lines are counted by their line feeds, so a word list has to end with one: a last name
        // without it would make the names outnumber the lines. Blank lines, names outside 3 to 12
        // characters and two names parted by a tab also break the equality.
        EXPECT_EQ(item._nicknames.size(), lines);
    }
}

TEST_F(NicknameGeneratorTest, ACarKeepsItsFirstNameAndRetriesAnEmptyOne) {
    NicknameGenerator& generator = MakeGenerator(List({}, "Ann\nBob\nCid\nDan"), {});
    // Nothing passes the generator to the value, which finds it on its own. The generator
    // therefore has to exist before the name is resolved.
    NicknameValue& value = MakeValue(NicknameValue::Mode::Generator);
    const std::string first = value.value();
    EXPECT_FALSE(first.empty());
    // With four names in the list, a value that drew again on each read would soon show another
    // one.
    for (int i = 0; i < 20; ++i) {
        EXPECT_EQ(value.value(), first);
    }
    // Later language changes do not rename a car.
    generator.SetFallback(List({}, "Zed"));
    EXPECT_EQ(value.value(), first);

    // An empty result is not kept. Waking logs the error once and the read logs it again, then
    // "Later" is taken as the first usable name and stays, so "Other" has no effect and the count
    // remains 2.
    NicknameValue& empty = MakeValue(NicknameValue::Mode::Fixed);
    EXPECT_EQ(log().Count(LogType::Error, kNullLine), 1) << "logged when it woke";
    EXPECT_EQ(empty.value(), "");
    EXPECT_EQ(log().Count(LogType::Error, kNullLine), 2);
    empty.SetFixedValue("Later");
    EXPECT_EQ(empty.value(), "Later");
    empty.SetFixedValue("Other");
    EXPECT_EQ(empty.value(), "Later");
    EXPECT_EQ(log().Count(LogType::Error, kNullLine), 2);
}

TEST_F(NicknameGeneratorTest, ModesOfflineAndWithoutAGenerator) {
    // Without a generator a generated name is no name.
    EXPECT_EQ(MakeValue(NicknameValue::Mode::Generator).value(), "");
    EXPECT_EQ(MakeValue(NicknameValue::Mode::Fixed, "Fixie").value(), "Fixie");

    UniLocalisation::Localisation::SetSelectedLanguageCode("xx");
    // This value wakes without an id. The id set afterwards still takes effect, because a name is
    // kept only once there is one.
    NicknameValue& localized = MakeValue(NicknameValue::Mode::Localized);
    localized.SetLocalizedString({"Some_Unknown_Id"});
    // An unknown id reads as itself.
    EXPECT_EQ(localized.value(), "Some_Unknown_Id");

    // Offline, the online options change nothing: the list's word, not a player-style name.
    MakeGenerator(List({}, "Ann"), {});
    ASSERT_TRUE(GameKit::NetworkClient::Install(world).ConnectOffline());
    NicknameValue& ai = MakeValue(NicknameValue::Mode::Generator);
    ai.SetGeneratorOnlinePlayerNickname(true);
    ai.SetOnlineNicknameOverride(true);
    ai.SetOnlineNicknameLocalPlayer(true);
    EXPECT_EQ(ai.value(), "Ann");
}

TEST_F(NicknameGeneratorTest, TokensRefreshWhenStartedAndEnabledAgain) {
    GameKit::Nickname::SetValue("Ann");
    Engine::SceneObject& object = world.CreateObject("Tokens");
    auto& local = object.AddComponent<GameKit::NicknameTextToken>();
    auto& car = object.AddComponent<GameKit::NicknameValueTextToken>();
    car.SetNicknameValue(&MakeValue(NicknameValue::Mode::Fixed, "Racer"));
    std::vector<std::string> localSeen;
    std::vector<std::string> carSeen;
    // Connected before the first frame, so the announcements made at the start are recorded too.
    // The connections are declared after the vectors they fill and are therefore destroyed before
    // them.
    Engine::ScopedConnection<const std::string&> a(
        local.onChangeValue, [&](const std::string& v) { localSeen.push_back(v); });
    Engine::ScopedConnection<const std::string&> b(
        car.onChangeValue, [&](const std::string& v) { carSeen.push_back(v); });
    EXPECT_EQ(local.value(), "") << "nothing before it starts";
    Frames(1);
    EXPECT_EQ(local.value(), "Ann");
    EXPECT_EQ(car.value(), "Racer");

    // Enabled again: the local nickname announces only a change, the car's name every time.
    object.SetActive(false);
    object.SetActive(true);
    GameKit::Nickname::SetValue("Bea");
    object.SetActive(false);
    object.SetActive(true);
    EXPECT_EQ(localSeen, (std::vector<std::string>{"Ann", "Bea"}));
    EXPECT_EQ(carSeen, (std::vector<std::string>{"Racer", "Racer", "Racer"}));
}

}  // namespace
