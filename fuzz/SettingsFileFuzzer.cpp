// "Sondrel.json", the user-defaults file: its reader, writing back what was read, and the custom themes it
// may carry.

#include "FuzzInput.h"

#include "platform/UserDefaults.h"
#include "settings/AppTheme.h"

using namespace sondrel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray input = fuzz::bytes(data, size);
    if (const auto values = UserDefaults::decodeFile(input)) {
        // Written once, the file reads back with every key as it was (a key holding U+0000 included) and is
        // written again to the same bytes.
        if (const auto written = UserDefaults::encodeFile(*values)) {
            const auto again = UserDefaults::decodeFile(*written);
            fuzz::require(again && again->keys() == values->keys(), "a written settings file keeps its keys");
            fuzz::require(UserDefaults::encodeFile(*again) == written, "a written settings file reads back");
        }
    }
    if (const auto themes = decodeThemes(input)) {
        if (const auto written = encodeThemes(*themes))
            fuzz::require(decodeThemes(*written).has_value(), "written themes read back");
    }
    return 0;
}
