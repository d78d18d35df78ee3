#include "windows/mnn.h"

TMnnForm::TMnnForm(tovirel::Windows &windows, QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::WindowStaysOnTopHint), m_entry(windows.mnnForm, this) {
    tovirel::setUpWindow(this, QStringLiteral("МНН"), QSize(382, 711));
}

TMnnForm::~TMnnForm() = default;
