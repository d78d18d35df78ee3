/*
 * Sets up the settings window's caption, font and size, and publishes it through ConfigForm.
 */
#include "Config.h"

#include "Look.h"

TConfigForm *ConfigForm = nullptr;

TConfigForm::TConfigForm(QWidget *parent) : QWidget(parent, Qt::Window | Qt::WindowStaysOnTopHint) {
    ConfigForm = this;
    setWindowTitle(QStringLiteral("Настройки"));
    setFont(tovirel::windowFont());
    resize(379, 558);
}

TConfigForm::~TConfigForm() {
    // Clears the pointer only if no newer instance has taken it.
    if (ConfigForm == this)
        ConfigForm = nullptr;
}
