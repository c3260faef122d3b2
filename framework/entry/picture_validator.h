// PictureValidator: what an entry may hold while the user types under a
// numeric, date or number-in-text picture: only characters the picture reads,
// in counts it reads. Text that may still become a value is Intermediate; the
// entry reads it for good when the user leaves it (PictureEdit::commit).
#pragma once

#include "framework/core/picture.h"

#include <QValidator>

namespace corvell {

class PictureValidator final : public QValidator {
    Q_OBJECT
public:
    PictureValidator(const Picture& picture, Holds holds, QObject* parent = nullptr);

    State validate(QString& input, int& pos) const override;

    // Whether a picture needs this validator in its entry: string pictures over
    // text and patterns are held by the width and the input mask instead.
    [[nodiscard]] static bool needed(const Picture& picture, Holds holds);

private:
    bool possible(QStringView input) const;

    Picture picture_;
    Holds holds_;
};

}  // namespace corvell
