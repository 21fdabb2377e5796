// The platform's database login dialog: asks for a user name and a password when a database
// server wants a password that nothing else gives. The data-access layer knows no widgets; the
// dialog is installed into it by the application's start-up (InstallLoginDialog).

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "LayerText.h"
#include "controls/detail/DatabaseDialogs.h"
#include "db/detail/Engine.h"

namespace detail {

namespace {

bool AskLogin(const QString& DatabaseName, QString* UserName, QString* Password) {
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return false;
    QDialog dialog(QApplication::activeWindow());
    dialog.setObjectName(QStringLiteral("LoginDialog"));
    dialog.setWindowTitle(LAYER_TEXT("Database Login"));
    auto* layout = new QFormLayout(&dialog);
    layout->addRow(LAYER_TEXT("Database:"), new QLabel(DatabaseName, &dialog));
    auto* user = new QLineEdit(*UserName, &dialog);
    user->setObjectName(QStringLiteral("UserName"));
    auto* password = new QLineEdit(&dialog);
    password->setObjectName(QStringLiteral("Password"));
    password->setEchoMode(QLineEdit::Password);
    layout->addRow(LAYER_TEXT("&User Name:"), user);
    layout->addRow(LAYER_TEXT("&Password:"), password);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    buttons->button(QDialogButtonBox::Ok)->setText(LAYER_TEXT("OK"));
    buttons->button(QDialogButtonBox::Cancel)->setText(LAYER_TEXT("Cancel"));
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addRow(buttons);
    (UserName->isEmpty() ? user : password)->setFocus();
    if (dialog.exec() != QDialog::Accepted) return false;
    *UserName = user->text();
    *Password = password->text();
    password->clear();
    return true;
}

}  // namespace

void InstallLoginDialog() { SetLoginPrompt(&AskLogin); }

}  // namespace detail
