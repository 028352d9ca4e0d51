// The desktop portal's color-scheme values as the title bar reads them.
#include "titlebartheme.h"

#include <QDBusVariant>

#include <gtest/gtest.h>

using namespace zelvani::platform;

TEST(TitleBarTheme, ColorSchemeFromPortalValues)
{
    // Builds the QDBusVariant layers that D-Bus replies carry around the value.
    auto wrapped = [](const QVariant &value) { return QVariant::fromValue(QDBusVariant(value)); };
    struct Case {
        const char *name;
        QVariant value;
        ColorScheme expected;
    };
    // Only unsigned 1 and 2 map to Dark and Light; a signed 1, the text "1", an empty variant and
    // any other number all give NoPreference.
    const Case cases[] = {
        {"dark", QVariant(1u), ColorScheme::Dark},
        {"light", QVariant(2u), ColorScheme::Light},
        {"no preference", QVariant(0u), ColorScheme::NoPreference},
        {"unknown number", QVariant(3u), ColorScheme::NoPreference},
        // Read answers a variant in a variant; SettingChanged a single one.
        {"dark, wrapped twice", wrapped(wrapped(QVariant(1u))), ColorScheme::Dark},
        {"light, wrapped once", wrapped(QVariant(2u)), ColorScheme::Light},
        {"signed number", QVariant(1), ColorScheme::NoPreference},
        {"text", QVariant(QStringLiteral("1")), ColorScheme::NoPreference},
        {"nothing", QVariant(), ColorScheme::NoPreference},
    };
    for (const Case &c : cases)
        EXPECT_EQ(colorSchemeFromPortal(c.value), c.expected) << c.name;
}
