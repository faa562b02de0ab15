/*
 * Words one scan fault in two ways: as a phrase without a final full stop, and as a full sentence.
 * Neither names a byte offset when the file could not be opened.
 */
#include "saved/saved_scan_lister.h"

#include <string>

#include "drives/format.h"
#include "tree/display_text.h"

namespace volmar {

std::string SavedScanFaultText(const std::string& file, const SavedScanFault& fault)
{
    if (!fault.Opened)
        return "gespeicherter Scan \"" + DisplayName(file) + "\" ist " + fault.Reason;
    return "gespeicherter Scan \"" + DisplayName(file) + "\", Byte " + FormatThousands(static_cast<std::int64_t>(fault.Offset))
           + ": " + fault.Reason;
}

std::string SavedScanRefusalText(const std::string& file, const SavedScanFault& fault)
{
    const std::string named = "Der gespeicherte Scan \"" + DisplayName(file) + "\" ";
    // Reason must fit after the verb, as in "ist nicht lesbar: ...".
    if (!fault.Opened)
        return named + "ist " + fault.Reason + ".";
    return named + "ist fehlerhaft bei Byte " + FormatThousands(static_cast<std::int64_t>(fault.Offset)) + ": "
           + fault.Reason + ".";
}

}  // namespace volmar
