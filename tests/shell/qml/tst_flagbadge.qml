import QtQuick
import QtTest
import Zelvani.Controls

Item {
    width: 200
    height: 100

    FlagBadge { id: french; code: " fr "; width: 26; height: 18; radius: 3 }
    FlagBadge { id: multi; x: 40; code: "MULTI"; width: 26; height: 18 }
    FlagBadge { id: nowhere; x: 80; code: "XX"; width: 26; height: 18 }

    TestCase {
        name: "FlagBadge"
        when: windowShown
        visible: true

        function test_flag_arrives_and_placeholders_stay() {
            compare(french.flagCode, "fr")
            tryVerify(() => french.hasImage, 3000)
            compare(multi.flagCode, "")
            verify(!multi.hasImage)
            compare(nowhere.flagCode, "")
            verify(!nowhere.hasImage)
            const image = grabImage(french)
            const centre = image.pixel(13, 9)
            verify(centre.r > 0.9 && centre.g > 0.9 && centre.b > 0.9, "the white middle of the French flag")
            const left = image.pixel(3, 9)
            verify(left.b > left.r, "the blue band")
        }
    }
}
