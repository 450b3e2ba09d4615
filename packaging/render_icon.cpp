// Build tool: writes the window's icon as PNG files for the hicolor icon
// theme, OUT/hicolor/SIZExSIZE/apps/tplpush.png for each SIZE given.
//   tplpush-render-icon OUT 16 32 48 128 256
#include <QDir>
#include <QImage>
#include <QString>
#include <cstdio>

#include "app/app_icon.h"

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s OUT_FOLDER SIZE...\n", argv[0]);
    return 2;
  }
  const QString out = QString::fromLocal8Bit(argv[1]);
  for (int i = 2; i < argc; ++i) {
    bool ok = false;
    const int size = QString::fromLocal8Bit(argv[i]).toInt(&ok);
    if (!ok || size < 16 || size > 1024) {
      std::fprintf(stderr, "%s: not a size from 16 to 1024: %s\n", argv[0], argv[i]);
      return 2;
    }
    const QString folder = QStringLiteral("%1/hicolor/%2x%2/apps").arg(out).arg(size);
    const QString file = folder + QStringLiteral("/tplpush.png");
    if (!QDir().mkpath(folder) || !tplpush::app::DrawAppIcon(size).save(file, "PNG")) {
      std::fprintf(stderr, "%s: cannot write %s\n", argv[0], qPrintable(file));
      return 1;
    }
  }
  return 0;
}
