/*
 * Derives the caption from Qt's application name, cut at its last dot.
 */
#include "app/application_title.h"

#include <QCoreApplication>
#include <QFileInfo>

QString applicationTitle() {
    return QFileInfo(QCoreApplication::applicationName()).completeBaseName();
}
