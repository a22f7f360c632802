#include <QIcon>
#include <QLocale>
#include <QString>
#include <memory>

#include "app/markov_application.h"
#include "app/translations.h"
#include "ui/unit1.h"
#include "ui/unit2.h"

namespace {

// The separator the user's regional settings give, or '.' when it is not a single-byte character.
char systemDecimalSeparator() {
    const QString point = QLocale::system().decimalPoint();
    if (point.isEmpty() || point.front().unicode() > 0x7F) return '.';
    return static_cast<char>(point.front().unicode());
}

QIcon applicationIcon() {
    QIcon icon;
    for (int size : {256, 128, 64, 48, 32, 16}) {
        icon.addFile(QStringLiteral(":/icons/markov_%1.png").arg(size), QSize(size, size));
    }
    return icon;
}

}  // namespace

int main(int argc, char* argv[]) {
    Q_INIT_RESOURCE(markov_icons);
    MarkovApplication application(argc, argv);
    installQtTranslations(application);
    QApplication::setWindowIcon(applicationIcon());
    // Lets a desktop match the windows to the installed entry and its icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("org.markovtool.Markov"));
    const char separator = systemDecimalSeparator();

    auto mainWindow = std::make_unique<TForm1>();
    Form1 = mainWindow.get();
    Form1->setDecimalSeparator(separator);
    auto chartWindow = std::make_unique<TForm2>();
    Form2 = chartWindow.get();

    Form1->show();
    QApplication::exec();

    Form2 = nullptr;
    Form1 = nullptr;
    return 0;
}
