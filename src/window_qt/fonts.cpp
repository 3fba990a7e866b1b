#include "window_qt/fonts.h"

#include <QFontDatabase>
#include <QStringList>

namespace orvane::window_qt {
namespace {

constexpr const char* kFontDirectory = "/usr/share/wine/fonts/";

struct Families {
  QString tahoma;
  QString msSansSerif;
};

// The first family of a font file added to the application, or empty.
QString AddFontFile(const char* fileName) {
  const int id = QFontDatabase::addApplicationFont(QString::fromLatin1(kFontDirectory) + QLatin1String(fileName));
  if (id < 0) return {};
  const QStringList families = QFontDatabase::applicationFontFamilies(id);
  return families.isEmpty() ? QString() : families.first();
}

const Families& Registered() {
  static const Families families = [] {
    const QString fallback = QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
    Families f;
    f.tahoma = AddFontFile("tahoma.ttf");
    AddFontFile("tahomabd.ttf");  // the bold face of the same family
    f.msSansSerif = AddFontFile("ms_sans_serif.ttf");
    if (f.tahoma.isEmpty()) f.tahoma = fallback;
    if (f.msSansSerif.isEmpty()) f.msSansSerif = fallback;
    return f;
  }();
  return families;
}

QFont PixelFont(const QString& family, bool bold) {
  QFont font(family);
  font.setPixelSize(kFontPixelSize);
  font.setBold(bold);
  // These faces carry hand-tuned bitmaps for their small sizes, which are
  // drawn only without antialiasing; smoothed, the bold face at 11 pixels
  // hardly looks bold.
  font.setStyleStrategy(QFont::NoAntialias);
  return font;
}

}  // namespace

void RegisterFonts() { Registered(); }

QString TahomaFamily() { return Registered().tahoma; }

QString MsSansSerifFamily() { return Registered().msSansSerif; }

QFont TahomaFont(bool bold) { return PixelFont(TahomaFamily(), bold); }

QFont WindowFont() { return PixelFont(MsSansSerifFamily(), false); }

}  // namespace orvane::window_qt
