#include "ResourceTexts.h"
#include "PlatformError.h"
#include "TestSupport.h"

#include <QFile>

#include <gtest/gtest.h>

namespace {

TEST(ResourceTextsTest, MissingIdFailsWithAnError)
{
    EXPECT_FALSE(ResourceTexts::contains(99));
    EXPECT_THROW(ResourceTexts::text(99), PlatformError);
    EXPECT_THROW(LoadJoinedResString(99), PlatformError);
}

TEST(ResourceTextsTest, ParserUnescapesAndReportsBadLines)
{
    QStringList errors;
    const auto texts = ResourceTexts::parse(
        QStringLiteral("# comment\n\n1\tone\\ntwo\r\n2\ta\\\\b\\tc\nbad line\n3\t\n1\tagain\n"),
        &errors);
    EXPECT_EQ(texts.value(1), QStringLiteral("again"));
    EXPECT_EQ(texts.value(2), QStringLiteral("a\\b\tc"));
    EXPECT_TRUE(texts.contains(3));
    EXPECT_EQ(texts.value(3), QString());
    EXPECT_EQ(errors.size(), 2); // the bad line and the repeated id
}

TEST(ResourceTextsTest, TableFileIsWellFormed)
{
    // The data file compiled in must parse without a single complaint.
    QFile file(QStringLiteral(":/texts/resource-texts.txt"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QStringList errors;
    ResourceTexts::parse(QString::fromUtf8(file.readAll()), &errors);
    EXPECT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
}

} // namespace
