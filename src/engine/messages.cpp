/*
 * Turns a message number into text in the current language and fills in up to three arguments. The
 * number is a direct index into a constant table and the global language number picks the column,
 * so a lookup needs no search. That works only while row n carries number n and no text is null,
 * and both rules are enforced while compiling. The formatting overloads fetch the text first and
 * substitute afterwards, so a language change affects the next call and not strings already
 * returned.
 */
#include "engine/messages.h"

#include <cstddef>
#include <string>
#include <utility>

#include "engine/exceptions.h"

namespace orv {

// Column index into each row's texts: 0 is English, 1 German, 2 French, 3 Dutch and 4 Spanish. It
// is a plain global shared by every lookup, so set it before other threads start fetching texts. A
// value outside the language count is not rejected here; it makes PGLangStr return empty strings.
int PGLanguage = 0;

// Defined constexpr (it keeps the external linkage of the declaration in the header) so that the
// checks below can inspect it while compiling.
constexpr std::array<TPGLangStrEntry, kPGLangStrCount> PGLangStrEntries = {{
    // Columns: English, German, French, Dutch, Spanish, spare slot.
    // clang-format off
    { 0, {"", "", "", "", "", ""}},
    { 1, {"X, Y index out of range",
          "X-, Y-Index außerhalb des Bereichs",
          "Index X, Y hors limites",
          "X-, Y-index buiten bereik",
          "Índice X, Y fuera de rango",
          ""}},
    { 2, {"No palette", "Keine Palette", "Pas de palette", "Geen palet", "Sin paleta", ""}},
    { 3, {"Invalid palette index",
          "Ungültiger Palettenindex",
          "Index de palette non valide",
          "Ongeldige paletindex",
          "Índice de paleta no válido",
          ""}},
    { 4, {"Unknown clipboard format",
          "Unbekanntes Zwischenablageformat",
          "Format de presse-papiers inconnu",
          "Onbekend klembordformaat",
          "Formato de portapapeles desconocido",
          ""}},
    { 5, {"Invalid temporary file",
          "Ungültige temporäre Datei",
          "Fichier temporaire non valide",
          "Ongeldig tijdelijk bestand",
          "Fichero temporal no válido",
          ""}},
    { 6, {"Unknown file format",
          "Unbekanntes Dateiformat",
          "Format de fichier inconnu",
          "Onbekend bestand formaat",
          "Formato de fichero desconocido",
          ""}},
    { 7, {"%S1 invalid", "%S1 ungültig", "%S1 non valide", "%S1 ongeldig", "%S1 no válido", ""}},
    { 8, {"black and white", "schwarzweiß", "noir et blanc", "zwart-wit", "blanco y negro", ""}},
    { 9, {"2 colors", "2 Farben", "2 couleurs", "2 kleuren", "2 colores", ""}},
    {10, {"16 shades of gray",
          "16 Graustufen",
          "16 niveaux de gris",
          "16 grijstinten",
          "16 tonos de gris",
          ""}},
    {11, {"16 system colors",
          "16 Systemfarben",
          "16 couleurs système",
          "16 systeemkleuren",
          "16 colores del sistema",
          ""}},
    {12, {"16 colors", "16 Farben", "16 couleurs", "16 kleuren", "16 colores", ""}},
    {13, {"256 shades of gray",
          "256 Graustufen",
          "256 niveaux de gris",
          "256 grijstinten",
          "256 tonos de gris",
          ""}},
    {14, {"256 colors", "256 Farben", "256 couleurs", "256 kleuren", "256 colores", ""}},
    {15, {"16.7 million colors",
          "16,7 Millionen Farben",
          "16,7 millions de couleurs",
          "16,7 miljoen kleuren",
          "16,7 millones de colores",
          ""}},
    {16, {"%S1 is empty", "%S1 ist leer", "%S1 est vide", "%S1 is leeg", "%S1 está vacío", ""}},
    {17, {"The graphic cannot be saved to a %S1 file with the current color resolution (%S2).\r\r"
          "The graphic will be saved with a different color resolution (%S3).",
          "Die Grafik kann nicht als %S1-Datei mit der aktuellen Farbauflösung (%S2) gespeichert werden.\r\r"
          "Die Grafik wird mit einer anderen Farbauflösung (%S3) gespeichert.",
          "L'image ne peut pas être enregistrée dans un fichier %S1 avec la résolution de couleur actuelle (%S2).\r\r"
          "L'image sera enregistrée avec une autre résolution de couleur (%S3).",
          "De afbeelding kan niet als %S1-bestand worden opgeslagen met de huidige kleurresolutie (%S2).\r\r"
          "De afbeelding wordt opgeslagen met een andere kleurresolutie (%S3).",
          "La imagen no se puede guardar en un fichero %S1 con la resolución de color actual (%S2).\r\r"
          "La imagen se guardará con una resolución de color distinta (%S3).",
          ""}},
    {18, {"The graphic cannot be saved with to a %S1 file with the current color resolution (%S2)",
          "Die Grafik kann nicht als %S1-Datei mit der aktuellen Farbauflösung (%S2) gespeichert werden",
          "L'image ne peut pas être enregistrée dans un fichier %S1 avec la résolution de couleur actuelle (%S2)",
          "De afbeelding kan niet als %S1-bestand worden opgeslagen met de huidige kleurresolutie (%S2)",
          "La imagen no se puede guardar en un fichero %S1 con la resolución de color actual (%S2)",
          ""}},
    {19, {"Unknown file extension \"%S1\"",
          "Unbekannte Dateierweiterung „%S1“",
          "Extension de fichier inconnue « %S1 »",
          "Onbekende bestandsextensie \"%S1\"",
          "Extensión de fichero desconocida «%S1»",
          ""}},
    {20, {"Invalid value for %S1",
          "Ungültiger Wert für %S1",
          "Valeur non valide pour %S1",
          "Ongeldige waarde voor %S1",
          "Valor no válido para %S1",
          ""}},
    {21, {"Negative height",
          "Negative Höhe",
          "Hauteur négative",
          "Negatieve hoogte",
          "Altura negativa",
          ""}},
    {22, {"Negative width",
          "Negative Breite",
          "Largeur négative",
          "Negatieve breedte",
          "Anchura negativa",
          ""}},
    {23, {"Cannot apply this filter to a source that is identical to the target",
          "Dieser Filter kann nicht auf eine Quelle angewendet werden, die mit dem Ziel identisch ist",
          "Impossible d'appliquer ce filtre à une source identique à la cible",
          "Dit filter kan niet worden toegepast op een bron die gelijk is aan het doel",
          "No se puede aplicar este filtro a un origen idéntico al destino",
          ""}},
    {24, {"bit", "Bit", "bit", "bit", "bit", ""}},
    {25, {"Image files",
          "Bilddateien",
          "Fichiers image",
          "Afbeeldingsbestanden",
          "Ficheros de imagen",
          "Image files"}},
    {26, {"All files",
          "Alle Dateien",
          "Tous les fichiers",
          "Alle bestanden",
          "Todos los ficheros",
          ""}},
    {27, {"Invalid size of %S1",
          "Ungültige Größe von %S1",
          "Taille de %S1 non valide",
          "Ongeldige grootte van %S1",
          "Tamaño de %S1 no válido",
          ""}},
    {28, {"Warning", "Warnung", "Avertissement", "Waarschuwing", "Advertencia", ""}},
    {29, {"Operation aborted on user request",
          "Vorgang auf Wunsch des Benutzers abgebrochen",
          "Opération interrompue à la demande de l'utilisateur",
          "Bewerking op verzoek van de gebruiker afgebroken",
          "Operación cancelada a petición del usuario",
          ""}},
    {30, {"Not supported subformat",
          "Nicht unterstütztes Unterformat",
          "Sous-format non pris en charge",
          "Niet-ondersteund subformaat",
          "Subformato no admitido",
          ""}},
    {31, {"%S1 failed", "%S1 fehlgeschlagen", "Échec de %S1", "%S1 mislukt", "Error en %S1", ""}},
    {32, {"Unexpected end of file",
          "Unerwartetes Dateiende",
          "Fin de fichier inattendue",
          "Onverwacht einde van bestand",
          "Fin de fichero inesperado",
          ""}},
    {33, {"Unknown subformat",
          "Unbekanntes Unterformat",
          "Sous-format inconnu",
          "Onbekend subformaat",
          "Subformato desconocido",
          ""}},
    {34, {"Not a %S1 file",
          "Keine %S1-Datei",
          "Pas un fichier %S1",
          "Geen %S1-bestand",
          "No es un fichero %S1",
          ""}},
    {35, {"Width = 0 or Height = 0",
          "Breite = 0 oder Höhe = 0",
          "Largeur = 0 ou hauteur = 0",
          "Breedte = 0 of hoogte = 0",
          "Anchura = 0 o altura = 0",
          ""}},
    {36, {"Invalid color resolution",
          "Ungültige Farbauflösung",
          "Résolution de couleur non valide",
          "Ongeldige kleurresolutie",
          "Resolución de color no válida",
          ""}},
    {37, {"Unsupported field type %S1",
          "Nicht unterstützter Feldtyp %S1",
          "Type de champ %S1 non pris en charge",
          "Niet-ondersteund veldtype %S1",
          "Tipo de campo %S1 no admitido",
          ""}},
    {38, {"Invalid count of bytes in row %S1",
          "Ungültige Anzahl von Bytes in Zeile %S1",
          "Nombre d'octets non valide dans la ligne %S1",
          "Ongeldig aantal bytes in rij %S1",
          "Número de bytes no válido en la fila %S1",
          ""}},
    {39, {"Unsupported Compression",
          "Nicht unterstützte Kompression",
          "Compression non prise en charge",
          "Niet-ondersteunde compressie",
          "Compresión no admitida",
          ""}},
    {40, {"Saturation=0 and Hue defined",
          "Sättigung=0 und Farbton definiert",
          "Saturation=0 et teinte définie",
          "Verzadiging=0 en tint gedefinieerd",
          "Saturación=0 y tono definido",
          ""}},
    {41, {"%S1 out of range",
          "%S1 außerhalb des Bereichs",
          "%S1 hors limites",
          "%S1 buiten bereik",
          "%S1 fuera de rango",
          ""}},
    {42, {"OK", "OK", "OK", "OK", "Aceptar", ""}},
    {43, {"Cancel", "Abbrechen", "Annuler", "Annuleren", "Cancelar", ""}},
    {44, {"RGB Filter", "RGB-Filter", "Filtre RGB", "RGB-filter", "Filtro RGB", ""}},
    {45, {"R", "R", "R", "R", "R", ""}},
    {46, {"G", "G", "G", "G", "G", ""}},
    {47, {"B", "B", "B", "B", "B", ""}},
    {48, {"CMY Filter", "CMY-Filter", "Filtre CMY", "CMY-filter", "Filtro CMY", ""}},
    {49, {"C", "C", "C", "C", "C", ""}},
    {50, {"M", "M", "M", "M", "M", ""}},
    {51, {"Y", "Y", "Y", "Y", "Y", ""}},
    {52, {"YCbCr Filter", "YCbCr-Filter", "Filtre YCbCr", "YCbCr-filter", "Filtro YCbCr", ""}},
    {53, {"Y", "Y", "Y", "Y", "Y", ""}},
    {54, {"Cb", "Cb", "Cb", "Cb", "Cb", ""}},
    {55, {"Cr", "Cr", "Cr", "Cr", "Cr", ""}},
    {56, {"HLS Filter", "HLS-Filter", "Filtre HLS", "HLS-filter", "Filtro HLS", ""}},
    {57, {"H", "H", "H", "H", "H", ""}},
    {58, {"L", "L", "L", "L", "L", ""}},
    {59, {"S", "S", "S", "S", "S", ""}},
    {60, {"HSV Filter", "HSV-Filter", "Filtre HSV", "HSV-filter", "Filtro HSV", ""}},
    {61, {"V", "V", "V", "V", "V", ""}},
    {62, {"Negative Filter",
          "Negativ-Filter",
          "Filtre négatif",
          "Negatieffilter",
          "Filtro negativo",
          ""}},
    {63, {"Gamma", "Gamma", "Gamma", "Gamma", "Gamma", ""}},
    {64, {"RGB", "RGB", "RGB", "RGB", "RGB", ""}},
    {65, {"Y", "Y", "Y", "Y", "Y", ""}},
    {66, {"Brightness", "Helligkeit", "Luminosité", "Helderheid", "Brillo", ""}},
    {67, {"Contrast", "Kontrast", "Contraste", "Contrast", "Contraste", ""}},
    {68, {"Apply on", "Anwenden auf", "Appliquer à", "Toepassen op", "Aplicar a", ""}},
    {69, {"Brightness, Contrast, Gamma Filter",
          "Helligkeit-, Kontrast-, Gamma-Filter",
          "Filtre luminosité, contraste, gamma",
          "Helderheid-, contrast-, gammafilter",
          "Filtro de brillo, contraste y gamma",
          ""}},
    {70, {"Grayscale Filter",
          "Graustufen-Filter",
          "Filtre niveaux de gris",
          "Grijswaardenfilter",
          "Filtro de escala de grises",
          ""}},
    {71, {"RGB weighting",
          "RGB-Gewichtung",
          "Pondération RGB",
          "RGB-weging",
          "Ponderación RGB",
          ""}},
    {72, {"Std. deviation", "Standardabw.", "Écart type", "Std.-afwijking", "Desv. estándar", ""}},
    {73, {"Strength", "Stärke", "Intensité", "Sterkte", "Intensidad", ""}},
    {74, {"Sharpen", "Schärfen", "Netteté", "Verscherpen", "Enfocar", ""}},
    {75, {"Detail", "Detail", "Détail", "Detail", "Detalle", ""}},
    {76, {"Smooth", "Glätten", "Lisser", "Verzachten", "Suavizar", ""}},
    {77, {"Radius", "Radius", "Rayon", "Straal", "Radio", ""}},
    {78, {"Blur", "Weichzeichnen", "Flou", "Vervagen", "Desenfocar", ""}},
    {79, {"Contour", "Kontur", "Contour", "Contour", "Contorno", ""}},
    {80, {"White", "Weiß", "Blanc", "Wit", "Blanco", ""}},
    {81, {"Black", "Schwarz", "Noir", "Zwart", "Negro", ""}},
    {82, {"±", "±", "±", "±", "±", ""}},
    {83, {"°", "°", "°", "°", "°", ""}},
    {84, {"", "", "", "", "", ""}},
    // clang-format on
}};

namespace {

// Compares each row's written number with its position. PGLangStr indexes by position and never
// reads Number, so two swapped rows would otherwise give wrong texts without any error. Being
// constexpr, it can run inside the static_assert below.
constexpr bool NumbersInOrder(const std::array<TPGLangStrEntry, kPGLangStrCount>& entries) {
  for (int i = 0; i < kPGLangStrCount; ++i) {
    if (entries[static_cast<std::size_t>(i)].Number != i) return false;
  }
  return true;
}

// A row written with too few texts leaves null pointers behind; PGLangStr must never see one.
constexpr bool AllTextsPresent(const std::array<TPGLangStrEntry, kPGLangStrCount>& entries) {
  // Null and empty are different here: an empty text passes, as in rows 0 and 84 and in most of
  // the spare column, while a null pointer fails. Every column is checked, the spare one included,
  // whatever language is in use.
  for (const TPGLangStrEntry& entry : entries) {
    for (const char* text : entry.Texts) {
      if (text == nullptr) return false;
    }
  }
  return true;
}

// This also catches a count that does not match the table. If kPGLangStrCount grows without a new
// row, the last element is zero-initialised, and its number 0 differs from its position 85. Too
// many rows for the count do not compile at all. To add a message, append the row with the next
// number, raise the count and adjust the range in this text.
static_assert(NumbersInOrder(PGLangStrEntries), "PGLangStrEntries rows must be numbered 0..84");
// PGLangStr builds a std::string straight from the stored pointer, and doing that from null is
// undefined behaviour. Checking here lets the lookup do without a test at run time.
static_assert(AllTextsPresent(PGLangStrEntries), "every PGLangStrEntries row needs all texts");

// Takes its text by value and edits that copy, so the table is never touched. Arguments beyond the
// third are ignored, an argument whose placeholder is absent is dropped silently, and a
// placeholder without an argument stays in the result as written. An empty text comes back empty.
std::string Substitute(std::string text, std::span<const std::string_view> args) {
  // Placeholders are numbered because translations put the argument in different places: row 31
  // begins with %S1 in English but ends with it in French. args[0] belongs to %S1, args[1] to %S2
  // and args[2] to %S3.
  static constexpr std::array<std::string_view, 3> kPlaceholders = {"%S1", "%S2", "%S3"};
  // Each placeholder is looked up in the text as it stands after the previous replacement.
  for (std::size_t i = 0; i < args.size() && i < kPlaceholders.size(); ++i) {
    // The search starts at the beginning each time and finds the first occurrence only, so a text
    // should use each placeholder once. An argument that itself contains a later placeholder takes
    // part in the search: with "%S1 / %S2", a first argument "%S2" gives "%S2 / %S2", and a second
    // argument "x" then gives "x / %S2".
    const std::size_t pos = text.find(kPlaceholders[i]);
    // The replacement may be longer or shorter than the three characters it displaces. The
    // argument's characters are copied into the text, so the views need to stay valid only during
    // the call.
    if (pos != std::string::npos) text.replace(pos, kPlaceholders[i].size(), args[i]);
  }
  return text;
}

}  // namespace

// Never reports a bad number or language by throwing; it returns an empty string. That lets
// callers use it while building an exception, as TPixelGraphic does for a missing palette. The
// cost is that an empty result does not tell an invalid number from rows 0 and 84, whose texts are
// empty.
std::string PGLangStr(int number) {
  // There is no fallback to English: with an invalid language every message is empty, including
  // those passed to exceptions.
  if (PGLanguage < 0 || PGLanguage >= kPGLanguageCount) return {};
  // With 85 rows, 84 is the last valid number. Negative numbers must be refused before the cast
  // below, which would turn them into huge indices.
  if (number < 0 || number >= kPGLangStrCount) return {};
  const TPGLangStrEntry& entry = PGLangStrEntries[static_cast<std::size_t>(number)];
  // With PGLanguage 1, number 2 gives "Keine Palette". The result is a new string that owns its
  // characters.
  return entry.Texts[static_cast<std::size_t>(PGLanguage)];
}

// For texts with one placeholder: number 34 with "BMP" gives "Not a BMP file" in English. An
// invalid number stays harmless, since Substitute finds nothing to replace in an empty text.
std::string PGLangStrFmt(int number, std::string_view s1) {
  const std::array<std::string_view, 1> args = {s1};
  return Substitute(PGLangStr(number), args);
}

// For texts such as row 18, where %S1 is the file type and %S2 the current colour resolution. The
// order of the arguments follows the placeholder numbers, not their order in the sentence.
std::string PGLangStrFmt(int number, std::string_view s1, std::string_view s2) {
  const std::array<std::string_view, 2> args = {s1, s2};
  return Substitute(PGLangStr(number), args);
}

// Row 17 needs this form: its %S3 names the resolution the file will be saved with. Fetched
// through the overload with two arguments, the message would show "%S3" literally.
std::string PGLangStrFmt(int number, std::string_view s1, std::string_view s2,
                         std::string_view s3) {
  const std::array<std::string_view, 3> args = {s1, s2, s3};
  return Substitute(PGLangStr(number), args);
}

// The run-time counterpart of NumbersInOrder, for any span of entries and not just the built-in
// table. It stops at the first row out of order, accepts an empty span, and checks numbers only,
// so null texts pass unnoticed.
void CheckPGLangStrEntries(std::span<const TPGLangStrEntry> entries) {
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const int number = entries[i].Number;
    // number is signed and i unsigned. A plain != would convert a negative number to a large
    // unsigned value first; std::cmp_not_equal compares the true values, so a negative number
    // never matches a position.
    if (std::cmp_not_equal(number, i)) {
      // The text is built here rather than fetched with PGLangStr, so it does not depend on the
      // kind of table being checked. The position comes first and the number found there second:
      // number 3 at position 2 reads "order wrong 2 and 3 are not identical".
      throw EPixelGraphic("PGLangStrEntries order wrong " + std::to_string(i) + " and " +
                          std::to_string(number) + " are not identical");
    }
  }
}

}  // namespace orv
