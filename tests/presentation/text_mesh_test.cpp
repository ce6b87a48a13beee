/*
 * Tests 3D text meshes whose text, font, size, style and letter case follow the selected language.
 * MakeMesh builds a mesh with known design values, MakeFontLocalisation installs the font lists of
 * three languages, and the tests switch language and read the mesh back. Text comes from the
 * lookup tables and fonts from the schemes, so a mesh can have either one localised or both.
 * Components are configured on inactive objects and start on activation; letter case is also
 * applied again on later frames.
 */
#include <gtest/gtest.h>

#include <string>

#include "localisation_fixture.h"
#include "presentation/FontLocalisation.h"
#include "presentation/Language.h"
#include "presentation/TextMesh3D.h"
#include "presentation/TextMeshComponents.h"

namespace UniLocalisation {
namespace {

// English, French and German texts; French fonts replace the two reference fonts, German has a
// scheme that covers only the first one.
class TextMeshTest : public Testing::LocalisationTest {
protected:
    TextMeshTest() {
        // "OnlyEn" is missing from French and German, so a mesh using it shows the English
        // fallback.
        WriteResource("localisation/en.xml", Document("<String id=\"Title\">Reward</String>"
                                                      "<String id=\"OnlyEn\">Shop</String>"));
        WriteResource("localisation/fr.xml", Document("<String id=\"Title\">Récompense</String>"));
        WriteResource("localisation/de.xml", Document("<String id=\"Title\">Belohnung</String>"));
    }

    FontLocalisationScheme& Scheme(std::vector<LanguageFont> fonts) {
        FontLocalisationScheme& scheme =
            world.CreateObject("Scheme").AddComponent<FontLocalisationScheme>();
        scheme.fonts = std::move(fonts);
        return scheme;
    }

    FontLocalisation& MakeFontLocalisation() {
        FontLocalisationScheme& en =
            Scheme({{"Title", 0.f, ETextCase::Free, Engine::UI::FontStyle::Normal},
                    {"Body", 0.f, ETextCase::Free, Engine::UI::FontStyle::Normal}});
        // Fonts are paired by position: the first entry here replaces "Title", the second "Body".
        // The number is a relative size change, so a mesh designed at 2 becomes 2 * (1 + 0.5) = 3
        // in the first font and 2 * (1 - 0.25) = 1.5 in the second.
        FontLocalisationScheme& fr =
            Scheme({{"TitleFr", 0.5f, ETextCase::UpperCase, Engine::UI::FontStyle::Bold},
                    {"BodyFr", -0.25f, ETextCase::LowerCase, Engine::UI::FontStyle::Italic}});
        FontLocalisationScheme& de =
            Scheme({{"TitleDe", 0.f, ETextCase::Free, Engine::UI::FontStyle::BoldItalic}});
        Engine::SceneObject& object = world.CreateObject("Fonts");
        // The language list must be filled before activation, which is when the component reads
        // the schemes. For the same reason the schemes can be destroyed only after it.
        object.SetActive(false);
        FontLocalisation& fonts = object.AddComponent<FontLocalisation>();
        fonts.languageFonts = {{"en", Engine::Ref<FontLocalisationScheme>(en)},
                               {"fr", Engine::Ref<FontLocalisationScheme>(fr)},
                               {"de", Engine::Ref<FontLocalisationScheme>(de)}};
        object.SetActive(true);
        // The schemes live in the scene; the map must not depend on them afterwards.
        for (FontLocalisationScheme* scheme : {&en, &fr, &de}) {
            world.DestroyImmediate(scheme->sceneObject());
        }
        return fonts;
    }

    // A text mesh designed with `font` at size 2, carrying a component T configured by `setup`
    // before its creation.
    template <class T, class Setup>
    T& MakeMesh(const std::string& font, Setup setup) {
        Engine::SceneObject& object = world.CreateObject("Mesh");
        object.SetActive(false);
        TextMesh3D& mesh = object.AddComponent<TextMesh3D>();
        mesh.text = "designed";
        mesh.font = font;
        // The material carries the name of the font, so that a test can see both being replaced
        // together.
        mesh.material = font;
        mesh.characterSize = 2.f;
        T& component = object.AddComponent<T>();
        // Runs while the object is inactive, so the component starts with its fields set. Its
        // textMesh is not assigned here: the component finds the mesh on its own object.
        setup(component);
        object.SetActive(true);
        return component;
    }

    LocalisedTextMesh& MakeLocalisedMesh(const std::string& id, bool forceUpper = false,
                                         const std::string& font = "Title") {
        // The brackets show that prefix and suffix surround the looked-up text, and that the
        // result replaces "designed" completely.
        return MakeMesh<LocalisedTextMesh>(font, [&](LocalisedTextMesh& c) {
            c.prefix = "[";
            c.localisedText.localisationID = id;
            c.suffixe = "]";
            c.forceUpper = forceUpper;
        });
    }
};

TEST_F(TextMeshTest, TextFollowsTheLanguageAlsoAcrossADisabledStretch) {
    Language& language = MakeLanguage(EnglishFrenchGerman());
    LocalisedTextMesh& plain = MakeLocalisedMesh("Title");
    LocalisedTextMesh& upper = MakeLocalisedMesh("Title", true);
    LocalisedTextMesh& fallback = MakeLocalisedMesh("OnlyEn");
    EXPECT_EQ(plain.textMesh->text, "[Reward]");
    EXPECT_EQ(upper.textMesh->text, "[REWARD]");

    language.SetSelectedLanguageCode("fr");
    EXPECT_EQ(plain.textMesh->text, "[Récompense]");
    EXPECT_EQ(upper.textMesh->text, "[RÉCOMPENSE]");
    EXPECT_EQ(fallback.textMesh->text, "[Shop]");

    // An inactive mesh misses the change to German and keeps its French text. It has to look the
    // text up again on activation, as no further language change will come to correct it.
    plain.sceneObject().SetActive(false);
    language.SetSelectedLanguageCode("de");
    EXPECT_EQ(plain.textMesh->text, "[Récompense]");
    plain.sceneObject().SetActive(true);
    EXPECT_EQ(plain.textMesh->text, "[Belohnung]");
}

TEST_F(TextMeshTest, MeshCreatedBeforeTheLanguageIsLocalisedOnceItStarts) {
    LocalisedTextMesh& mesh = MakeLocalisedMesh("Title");
    EXPECT_EQ(mesh.textMesh->text, "[Title]");  // "en-GB" has no table yet
    // Stored before the Language exists, because it takes its starting language from this setting.
    // The mesh already has its "[Title]" text by then and is updated by that start.
    Engine::Settings::SetString("SelectedLanguageCode", "fr");
    MakeLanguage(EnglishFrenchGerman());
    EXPECT_EQ(mesh.textMesh->text, "[Récompense]");
}

TEST_F(TextMeshTest, MeshWithoutTextMeshIsReportedAndLeftAlone) {
    Engine::SceneObject& object = world.CreateObject("Bare");
    object.SetActive(false);
    LocalisedTextMesh& component = object.AddComponent<LocalisedTextMesh>();
    component.localisedText.localisationID = "Title";
    // There is no TextMesh3D on this object, so activation logs the error checked below.
    object.SetActive(true);
    // The language change afterwards shows that the component tolerates its null textMesh beyond
    // the first report.
    MakeLanguage(EnglishFrenchGerman()).SetSelectedLanguageCode("fr");
    EXPECT_TRUE(log().Contains(Engine::LogType::Error,
                               "UniLocalisation::LocalisedTextMesh: OnCreate: null textMesh"));
}

TEST_F(TextMeshTest, FontsSizesStylesAndCasesPerLanguage) {
    Language& language = MakeLanguage(EnglishFrenchGerman());
    MakeFontLocalisation();
    // Three cases: a mesh with localised text and the first mapped font, one with just the second
    // mapped font, and one whose font is in no scheme and must stay untouched.
    LocalisedTextMesh& title = MakeLocalisedMesh("Title", false, "Title");
    LocalisedTextMeshFont& body = MakeMesh<LocalisedTextMeshFont>("Body", [](auto&) {});
    LocalisedTextMeshFont& other = MakeMesh<LocalisedTextMeshFont>("Unmapped", [](auto&) {});

    struct Expected {
        const char* code;
        const char* titleFont;
        float titleSize;
        Engine::UI::FontStyle titleStyle;
        const char* titleText;
        const char* bodyFont;
        float bodySize;
        const char* bodyText;
    };
    // The order matters: going from French to German must give size 2 again, not 3. Each size is
    // computed from the designed value, so changes do not pile up over several switches. The upper
    // case of the French title also has to disappear with German.
    const Expected steps[] = {
        {"fr", "TitleFr", 3.f, Engine::UI::FontStyle::Bold, "[RÉCOMPENSE]", "BodyFr", 1.5f,
         "designed"},
        // German lists only the first font: the second stays the reference one.
        {"de", "TitleDe", 2.f, Engine::UI::FontStyle::BoldItalic, "[Belohnung]", "Body", 2.f,
         "designed"},
        {"en", "Title", 2.f, Engine::UI::FontStyle::Normal, "[Reward]", "Body", 2.f, "designed"},
    };
    for (const Expected& step : steps) {
        language.SetSelectedLanguageCode(step.code);
        const TextMesh3D& t = *title.textMesh;
        EXPECT_EQ(t.font, step.titleFont) << step.code;
        EXPECT_EQ(t.material, step.titleFont) << step.code;
        EXPECT_FLOAT_EQ(t.characterSize, step.titleSize) << step.code;
        EXPECT_EQ(t.fontStyle, step.titleStyle) << step.code;
        EXPECT_EQ(t.text, step.titleText) << step.code;
        const TextMesh3D& b = *body.textMesh;
        EXPECT_EQ(b.font, step.bodyFont) << step.code;
        EXPECT_FLOAT_EQ(b.characterSize, step.bodySize) << step.code;
        EXPECT_EQ(other.textMesh->font, "Unmapped") << step.code;
        EXPECT_FLOAT_EQ(other.textMesh->characterSize, 2.f) << step.code;
    }
    // The French body font is lower case; it stays so on later frames.
    language.SetSelectedLanguageCode("fr");
    // Text written by other code after the switch is put into lower case on the next frame.
    body.textMesh->text = "MIXED Text";
    Frames(1);
    EXPECT_EQ(body.textMesh->text, "mixed text");
    ASSERT_NE(body.sceneObject().GetComponent<TextMeshCase>(), nullptr);
    // French has been selected twice by now, and the component that keeps the case must have been
    // reused, not added again.
    EXPECT_EQ(body.sceneObject().GetComponents<TextMeshCase>().size(), 1u);
}

TEST_F(TextMeshTest, FallbackSchemeServesLanguagesWithoutOne) {
    Language& language = MakeLanguage({{ESystemLanguage::English, "en", false, false},
                                       {ESystemLanguage::Spanish, "es", false, false}});
    FontLocalisationScheme& en =
        Scheme({{"Title", 0.f, ETextCase::Free, Engine::UI::FontStyle::Normal}});
    FontLocalisationScheme& fallback =
        Scheme({{"TitleAny", 0.f, ETextCase::Free, Engine::UI::FontStyle::Normal}});
    Engine::SceneObject& object = world.CreateObject("Fonts");
    object.SetActive(false);
    // "fallback" is a reserved key, not a language code. Spanish has no entry of its own and takes
    // this one, so "Title" becomes "TitleAny".
    object.AddComponent<FontLocalisation>().languageFonts = {
        {"en", Engine::Ref<FontLocalisationScheme>(en)},
        {"fallback", Engine::Ref<FontLocalisationScheme>(fallback)}};
    object.SetActive(true);

    LocalisedTextMeshFont& mesh = MakeMesh<LocalisedTextMeshFont>("Title", [](auto&) {});
    EXPECT_EQ(mesh.textMesh->font, "Title");
    language.SetSelectedLanguageCode("es");
    EXPECT_EQ(mesh.textMesh->font, "TitleAny");
}

TEST_F(TextMeshTest, NothingChangesWithoutALanguage) {
    MakeFontLocalisation();
    // Selects French in the lookup service alone. Without a Language component no font is
    // replaced, no size changes and no case component is added.
    Localisation::SetSelectedLanguageCode("fr");
    LocalisedTextMeshFont& mesh = MakeMesh<LocalisedTextMeshFont>("Title", [](auto&) {});
    EXPECT_EQ(mesh.textMesh->font, "Title");
    EXPECT_FLOAT_EQ(mesh.textMesh->characterSize, 2.f);
    EXPECT_EQ(mesh.sceneObject().GetComponent<TextMeshCase>(), nullptr);
}

TEST_F(TextMeshTest, FontLocalisationSurvivesSceneLoadsAndTwinsRemoveThemselves) {
    FontLocalisation& first = MakeFontLocalisation();
    EXPECT_EQ(FontLocalisation::Instance(), &first);
    // The component moves its object to the persistent scene, which is how it outlives the loading
    // of another scene.
    EXPECT_EQ(first.sceneObject().scene().handle(), world.persistentSceneHandle());

    Engine::SceneObject& twinObject = world.CreateObject("Twin");
    twinObject.AddComponent<FontLocalisation>();
    // A checked reference, taken while the twin is alive: after the next frame the object is gone
    // and twinObject itself must not be used.
    const Engine::Ref<Engine::SceneObject> twin(twinObject);
    Frames(1);
    EXPECT_FALSE(twin.IsLive());
    EXPECT_EQ(FontLocalisation::Instance(), &first);
    EXPECT_TRUE(log().Lines(Engine::LogType::Error).empty());
}

TEST_F(TextMeshTest, TextMeshCaseKeepsItsCase) {
    TextMeshCase& upper =
        MakeMesh<TextMeshCase>("Title", [](TextMeshCase& c) { c.textCase = ETextCase::UpperCase; });
    TextMeshCase& free =
        MakeMesh<TextMeshCase>("Title", [](TextMeshCase& c) { c.textCase = ETextCase::Free; });
    // The case is applied during a frame, not when the text is assigned, so a frame has to pass
    // before each check.
    Frames(1);
    EXPECT_EQ(upper.textMesh->text, "DESIGNED");
    upper.textMesh->text = "été";
    // Free leaves even mixed case alone, in contrast to the upper case mesh that changes in the
    // same frame.
    free.textMesh->text = "Été";
    Frames(1);
    EXPECT_EQ(upper.textMesh->text, "ÉTÉ");
    EXPECT_EQ(free.textMesh->text, "Été");
}

}  // namespace
}  // namespace UniLocalisation
