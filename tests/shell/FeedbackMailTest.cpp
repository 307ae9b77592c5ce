/*
 * Follows a feedback mail from its parts to the finished link. diagnostics lays out the body,
 * encode escapes the texts, mailText joins them into a mailto string and mailURL turns the same
 * three inputs into an optional URL. The first tests pass in fixed values; the fixture at the end
 * uses the running system and an empty library instead.
 */
#include "library/LibraryManager.h"
#include "shell/FeedbackMail.h"

#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QSysInfo>
#include <QUrlQuery>

using namespace sondrel;

namespace {

TEST(FeedbackMailTest, EncodingKeepsOnlyLettersMarksDigitsAndFourMarks)
{
    // Escaped characters are written as their UTF-8 bytes: the dash in the first row is U+2014 and
    // becomes %E2%80%94. Accented letters stay as they are, so the result is not plain ASCII.
    const struct {
        QString text;
        QString encoded;
    } cases[] = {
        {QStringLiteral("Sondrel — Sugerencia"), QStringLiteral("Sondrel%20%E2%80%94%20Sugerencia")},
        {QStringLiteral("a\nb"), QStringLiteral("a%0Ab")},
        {QStringLiteral("-._~"), QStringLiteral("-._~")},
        {QStringLiteral(":()"), QStringLiteral("%3A%28%29")},
        {QStringLiteral("1.2.3 (4)"), QStringLiteral("1.2.3%20%284%29")},
        {QStringLiteral("a+b&c=d?/#@%"), QStringLiteral("a%2Bb%26c%3Dd%3F%2F%23%40%25")},
        {QStringLiteral("canción ñandú"), QStringLiteral("canción%20ñandú")},
        {QStringLiteral("e\u0301"), QStringLiteral("e\u0301")},  // a combining accent is a mark
        {QStringLiteral("½²"), QStringLiteral("½²")},            // other numbers
        {QStringLiteral("🎵"), QStringLiteral("%F0%9F%8E%B5")},   // a symbol outside the basic plane
        {QString(), QString()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FeedbackMail::encode(c.text), c.encoded) << c.text.toStdString();
}

TEST(FeedbackMailTest, UrlAndBodyLines)
{
    const QString body = FeedbackMail::diagnostics("1.4", "27", "Linux", "6.1.0", 1234);
    EXPECT_EQ(body, QStringLiteral("\n\n—\nSondrel 1.4 (27)\nLinux 6.1.0\nCanciones: 1234"));
    EXPECT_EQ(FeedbackMail::mailText("hola@example.org", "Sondrel — Sugerencia", body),
              QStringLiteral("mailto:hola@example.org?subject=Sondrel%20%E2%80%94%20Sugerencia"
                             "&body=%0A%0A%E2%80%94%0ASondrel%201.4%20%2827%29%0ALinux%206.1.0%0ACanciones%3A%201234"));
    const auto url = FeedbackMail::mailURL("hola@example.org", "Sondrel — Sugerencia", body);
    ASSERT_TRUE(url.has_value());
    EXPECT_EQ(url->scheme(), QStringLiteral("mailto"));
    EXPECT_EQ(url->path(), QStringLiteral("hola@example.org"));
    // The mail client gets the texts back unchanged.
    EXPECT_EQ(QUrlQuery(*url).queryItemValue("body", QUrl::FullyDecoded), body);
    EXPECT_EQ(QUrlQuery(*url).queryItemValue("subject", QUrl::FullyDecoded), QStringLiteral("Sondrel — Sugerencia"));

    // The address is not run through encode: above, its @ stands bare, though encode turns @ into
    // %40. With a space in it there is no URL.
    EXPECT_FALSE(FeedbackMail::mailURL("hola mundo@example.org", "s", "b").has_value());
}

TEST(FeedbackMailTest, MissingVersionOrBuildShowsQuestionMarks)
{
    // The body opens with two newlines and a dash line, so index 3 after the split is the
    // application line.
    EXPECT_EQ(FeedbackMail::diagnostics("", "5", "Linux", "6.1.0", 0).split('\n')[3], QStringLiteral("Sondrel ? (5)"));
    EXPECT_EQ(FeedbackMail::diagnostics("", "", "Linux", "6.1.0", 0).split('\n')[3], QStringLiteral("Sondrel ? (?)"));
    // The leading numbers are kept up to three and filled up with zeros: 5.15 becomes 5.15.0, and
    // text without a number becomes 0.0.0.
    EXPECT_EQ(FeedbackMail::threePartVersion("6.1.0-13-amd64"), QStringLiteral("6.1.0"));
    EXPECT_EQ(FeedbackMail::threePartVersion("5.15"), QStringLiteral("5.15.0"));
    EXPECT_EQ(FeedbackMail::threePartVersion("x"), QStringLiteral("0.0.0"));
}

class FeedbackDiagnosticsTest : public test::IsolatedTest {
protected:
    void SetUp() override
    {
        IsolatedTest::SetUp();
        // Reset after the base set-up and, in TearDown, before the base clean-up, so both resets
        // run inside the isolated environment and no songs from another test reach the count.
        LibraryManager::resetForTesting();
    }
    void TearDown() override
    {
        LibraryManager::resetForTesting();
        IsolatedTest::TearDown();
    }
};

TEST_F(FeedbackDiagnosticsTest, EmptyLibraryOnThisSystem)
{
    const QStringList lines = FeedbackMail::feedbackDiagnostics().split('\n');
    ASSERT_EQ(lines.size(), 6);
    EXPECT_TRUE(lines[3].startsWith(QStringLiteral("Sondrel ")));
    EXPECT_EQ(lines[4], QStringLiteral("Linux ") + FeedbackMail::threePartVersion(QSysInfo::kernelVersion()));
    EXPECT_EQ(lines[5], QStringLiteral("Canciones: 0"));
    EXPECT_TRUE(FeedbackMail::feedbackMailURL().has_value());
}

}  // namespace
