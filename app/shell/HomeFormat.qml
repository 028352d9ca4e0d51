pragma Singleton
import QtQuick

// Number texts of the home shell.
QtObject {
    // 999 stays 999; from 1000 on thousands with exactly one decimal: 1234 -> 1.2k, 1999 -> 2.0k.
    function compactCount(n) {
        return n < 1000 ? String(n) : (n / 1000).toFixed(1) + "k"
    }
    // The Saved tab badge: from 100 on "99+".
    function badgeCount(n) {
        return n >= 100 ? "99+" : String(n)
    }
}
