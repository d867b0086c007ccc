// orv_make_icons FOLDER: writes the program's icon as FOLDER/SIZExSIZE/apps/orvella.png for the
// icon theme's sizes. Run by the build; the install copies the folder into hicolor.
#include <QDir>
#include <QGuiApplication>
#include <cstdio>

#include "platform/app_icon.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: orv_make_icons FOLDER\n");
    return 2;
  }
  for (int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
    const QString folder =
        QString::fromLocal8Bit(argv[1]) + QString("/%1x%1/apps").arg(size);
    if (!QDir().mkpath(folder) || !orv::AppIcon(size).save(folder + "/orvella.png")) {
      std::fprintf(stderr, "orv_make_icons: cannot write %s\n", qPrintable(folder));
      return 1;
    }
  }
  return 0;
}
