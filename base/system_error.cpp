/*
 * Maps an errno value to a fixed German phrase in one switch, where values that call for the same
 * words share a case. It looks only at its argument, so a caller can save errno before other calls
 * overwrite it.
 */
#include "base/system_error.h"

#include <cerrno>

namespace volmar {

std::string SystemErrorText(int error)
{
    switch (error) {
    case EACCES:
    case EPERM: return "Zugriff verweigert";
    case ENOENT: return "nicht vorhanden";
    case EIO: return "Eingabe-/Ausgabefehler";
    case ENOTDIR: return "ein Teil des Pfades ist kein Verzeichnis";
    case ELOOP: return "zu viele symbolische Verknüpfungen";
    case ENOMEM: return "zu wenig Speicher";
    // EWOULDBLOCK has the same value on Linux; a label of its own would be a duplicate case.
    case EAGAIN: return "Betriebsmittel vorübergehend nicht verfügbar";
    case EMFILE:
    case ENFILE: return "zu viele offene Dateien";
    case ENAMETOOLONG: return "Pfad zu lang";
    case ENOSPC: return "kein Platz auf dem Datenträger";
    case EDQUOT: return "Speicherkontingent erschöpft";
    case EROFS: return "Datenträger ist schreibgeschützt";
    case EISDIR: return "ist ein Verzeichnis";
    case EFBIG: return "Datei zu groß";
    case EPIPE: return "der Empfänger hat die Ausgabe geschlossen";
    case EBADF: return "Ausgabe nicht offen";
    case ESTALE: return "Netzwerkdatei nicht mehr gültig";
    case ENOTCONN: return "Verbindung zum Datenträger getrennt";
    case ETIMEDOUT: return "Zeitüberschreitung, Datenträger antwortet nicht";
    case ENODEV:
    case ENXIO:
    case EHOSTDOWN: return "Datenträger antwortet nicht";
    // The number stays visible so that an unlisted value can be looked up: 22 gives "Systemfehler
    // 22".
    default: return "Systemfehler " + std::to_string(error);
    }
}

}  // namespace volmar
