/*
 * Compiles a view's filter text into a tree of comparisons joined by AND, OR and NOT, and
 * evaluates it for each record. The parser tokenizes the whole text first, then parses by
 * recursive descent with OR binding loosest and NOT tightest. It resolves each field name to a
 * ReportValues reference at compile time and collects the labels of the files named. A comparison
 * is numeric when either side is a number literal or a numeric field, and textual otherwise. An
 * empty expression compiles to a filter that passes every record.
 */
#include "framework/report/view_filter.h"

#include "platform/decimal.h"

#include <vector>

namespace corvell {

namespace {

enum class Op { Eq, Ne, Lt, Le, Gt, Ge };

// text holds the literal for Text, the spelling for Number and the name for Field.
struct Operand {
    enum class Kind { Field, Number, Text } kind = Kind::Text;
    ReportValues::Ref ref;   // Field
    Decimal number;          // Number
    QString text;            // Text, and a Number's spelling
};

// A number from a field value or a text; a text that holds no number counts as 0.
Decimal numberOf(const QVariant& v)
{
    // Decimal is tested first because it is a custom type with no switch case.
    if (v.metaType() == QMetaType::fromType<Decimal>())
        return v.value<Decimal>();
    switch (v.metaType().id()) {
    case QMetaType::Double:
        return Decimal::fromDouble(v.toDouble(), 9).value_or(Decimal());
    case QMetaType::QString:
        return Decimal::parse(v.toString().trimmed()).value_or(Decimal());
    // Integer types and anything else go through toLongLong.
    default:
        return Decimal::fromInt(v.toLongLong());
    }
}

// Only spaces are dropped, so "ABC  " becomes "ABC"; tabs stay.
QString withoutTrailingBlanks(const QString& s)
{
    qsizetype n = s.size();
    while (n > 0 && s[n - 1] == u' ')
        --n;
    return s.left(n);
}

// `order` may be any negative, zero or positive value; for example, -1 satisfies Lt, Le and Ne.
bool holds(int order, Op op)
{
    switch (op) {
    case Op::Eq: return order == 0;
    case Op::Ne: return order != 0;
    case Op::Lt: return order < 0;
    case Op::Le: return order <= 0;
    case Op::Gt: return order > 0;
    case Op::Ge: return order >= 0;
    }
    return false;
}

struct Token {
    // An End token always closes the token list.
    enum class Kind { End, Name, Number, Text, Op, Open, Close } kind = Kind::End;
    QString text;
    Op op = Op::Eq;
};

}  // namespace

struct ViewFilter::Node {
    enum class Kind { And, Or, Not, Compare } kind = Kind::Compare;
    std::shared_ptr<const Node> left, right;  // And, Or: both; Not: left
    Operand a, b;                             // Compare
    Op op = Op::Eq;

    bool eval(const ReportValues& values) const
    {
        switch (kind) {
        case Kind::And: return left->eval(values) && right->eval(values);
        case Kind::Or: return left->eval(values) || right->eval(values);
        case Kind::Not: return !left->eval(values);
        case Kind::Compare: break;
        }
        // If either side is numeric, both compare as numbers: a numeric field against '12'
        // compares with 12, and a non-numeric text counts as 0. As text, "10" sorts before "9".
        const bool numeric = isNumber(a) || isNumber(b);
        if (numeric) {
            const auto order = number(values, a) <=> number(values, b);
            return holds(order < 0 ? -1 : order > 0 ? 1 : 0, op);
        }
        // QString::compare here is case-sensitive.
        return holds(text(values, a).compare(text(values, b)), op);
    }

    static bool isNumber(const Operand& o)
    {
        return o.kind == Operand::Kind::Number || (o.kind == Operand::Kind::Field && o.ref.numeric);
    }
    static Decimal number(const ReportValues& values, const Operand& o)
    {
        switch (o.kind) {
        case Operand::Kind::Number: return o.number;
        case Operand::Kind::Text: return Decimal::parse(o.text.trimmed()).value_or(Decimal());
        case Operand::Kind::Field: return numberOf(values.value(o.ref));
        }
        return {};
    }
    static QString text(const ReportValues& values, const Operand& o)
    {
        return withoutTrailingBlanks(o.kind == Operand::Kind::Field ? values.text(o.ref) : o.text);
    }
};

namespace {

class Parser {
public:
    Parser(QStringView text, const ReportValues& values) : text_(text), values_(values) {}

    // Because fail() keeps only its first message, the earliest error is the one reported.
    std::shared_ptr<const ViewFilter::Node> parse(QString* error)
    {
        if (!tokenize()) {
            *error = error_;
            return nullptr;
        }
        auto root = orExpr();
        // Tokens left after a whole expression, as in "A = 1 B = 2", are reported at "B".
        if (root && peek().kind != Token::Kind::End)
            fail(QStringLiteral("unexpected \"%1\"").arg(peek().text));
        // A sub-parser that returned null has set error_, and that is caught here.
        if (!error_.isEmpty()) {
            *error = error_;
            return nullptr;
        }
        return root;
    }
    const QStringList& files() const { return files_; }

private:
    using NodePtr = std::shared_ptr<const ViewFilter::Node>;

    bool tokenize()
    {
        qsizetype i = 0;
        const qsizetype n = text_.size();
        while (i < n) {
            const QChar c = text_[i];
            if (c.isSpace()) {
                ++i;
                continue;
            }
            Token t;
            if (c == u'(' || c == u')') {
                t.kind = c == u'(' ? Token::Kind::Open : Token::Kind::Close;
                t.text = c;
                ++i;
            } else if (c == u'=' || c == u'<' || c == u'>') {
                const qsizetype start = i;
                t.kind = Token::Kind::Op;
                const QChar d = i + 1 < n ? text_[i + 1] : QChar();
                if (c == u'<' && d == u'>') {
                    t.op = Op::Ne;
                    i += 2;
                } else if (c != u'=' && d == u'=') {
                    t.op = c == u'<' ? Op::Le : Op::Ge;
                    i += 2;
                } else {
                    t.op = c == u'=' ? Op::Eq : c == u'<' ? Op::Lt : Op::Gt;
                    ++i;
                }
                t.text = text_.mid(start, i - start).toString();
            } else if (c == u'\'' || c == u'"') {
                // The same quote character closes a text with no escape, so a text may hold the
                // other quote character but not its own.
                const qsizetype close = text_.indexOf(c, i + 1);
                if (close < 0)
                    return fail(QStringLiteral("a quoted text is not closed"));
                t.kind = Token::Kind::Text;
                t.text = text_.mid(i + 1, close - i - 1).toString();
                i = close + 1;
            } else if (c.isDigit() || ((c == u'-' || c == u'.') && i + 1 < n && text_[i + 1].isDigit())) {
                qsizetype j = i + 1;
                while (j < n && (text_[j].isDigit() || text_[j] == u'.'))
                    ++j;
                t.kind = Token::Kind::Number;
                t.text = text_.mid(i, j - i).toString();
                i = j;
            } else if (c.isLetter() || c == u'_') {
                qsizetype j = i + 1;
                while (j < n && (text_[j].isLetterOrNumber() || text_[j] == u'_' || text_[j] == u':'))
                    ++j;
                t.kind = Token::Kind::Name;
                t.text = text_.mid(i, j - i).toString();
                i = j;
            } else {
                return fail(QStringLiteral("unexpected \"%1\"").arg(c));
            }
            tokens_.push_back(std::move(t));
        }
        tokens_.push_back(Token{});
        return true;
    }

    const Token& peek() const { return tokens_[pos_]; }
    // take() never moves past the End token, so peek() stays in range after the end.
    const Token& take() { return tokens_[pos_ < tokens_.size() - 1 ? pos_++ : pos_]; }
    bool keyword(const char* word) const
    {
        return peek().kind == Token::Kind::Name && peek().text.compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
    }

    bool fail(const QString& message)
    {
        if (error_.isEmpty())
            error_ = message;
        return false;
    }

    NodePtr joined(ViewFilter::Node::Kind kind, NodePtr left, NodePtr right)
    {
        auto node = std::make_shared<ViewFilter::Node>();
        node->kind = kind;
        node->left = std::move(left);
        node->right = std::move(right);
        return node;
    }

    NodePtr orExpr()
    {
        NodePtr left = andExpr();
        while (left && keyword("OR")) {
            take();
            NodePtr right = andExpr();
            if (!right)
                return nullptr;
            left = joined(ViewFilter::Node::Kind::Or, left, right);
        }
        return left;
    }

    NodePtr andExpr()
    {
        NodePtr left = unary();
        while (left && keyword("AND")) {
            take();
            NodePtr right = unary();
            if (!right)
                return nullptr;
            left = joined(ViewFilter::Node::Kind::And, left, right);
        }
        return left;
    }

    NodePtr unary()
    {
        if (keyword("NOT")) {
            take();
            NodePtr inner = unary();
            return inner ? joined(ViewFilter::Node::Kind::Not, inner, nullptr) : nullptr;
        }
        if (peek().kind == Token::Kind::Open) {
            take();
            NodePtr inner = orExpr();
            if (!inner)
                return nullptr;
            if (peek().kind != Token::Kind::Close) {
                fail(QStringLiteral("a \"(\" is not closed"));
                return nullptr;
            }
            take();
            return inner;
        }
        // A comparison is exactly operand, operator, operand; "A = B = C" leaves "=" unexpected.
        auto node = std::make_shared<ViewFilter::Node>();
        if (!operand(&node->a))
            return nullptr;
        if (peek().kind != Token::Kind::Op) {
            // operand() has just consumed a token, so pos_ is at least 1.
            fail(QStringLiteral("a comparison needs one of = <> < <= > >= after \"%1\"").arg(tokens_[pos_ - 1].text));
            return nullptr;
        }
        node->op = take().op;
        if (!operand(&node->b))
            return nullptr;
        return node;
    }

    bool operand(Operand* o)
    {
        const Token& t = peek();
        switch (t.kind) {
        case Token::Kind::Name: {
            // A keyword where a value belongs, as in "A = AND", is reported as a missing value.
            if (keyword("AND") || keyword("OR") || keyword("NOT"))
                return fail(QStringLiteral("a value is missing before \"%1\"").arg(t.text));
            // Unknown names fail at compile time, not per record.
            const std::optional<ReportValues::Ref> ref = values_.find(t.text);
            if (!ref)
                return fail(QStringLiteral("no file has the field \"%1\"").arg(t.text));
            o->kind = Operand::Kind::Field;
            o->ref = *ref;
            // fileOf() is empty for a local, so files_ lists only files; ReportRun uses it to
            // decide whether the joins come before the filter.
            const QString label = values_.fileOf(t.text);
            if (!label.isEmpty() && !files_.contains(label, Qt::CaseInsensitive))
                files_ << label;
            o->text = t.text;
            break;
        }
        case Token::Kind::Number: {
            const std::optional<Decimal> d = Decimal::parse(t.text);
            if (!d)
                return fail(QStringLiteral("\"%1\" is not a number").arg(t.text));
            o->kind = Operand::Kind::Number;
            o->number = *d;
            o->text = t.text;
            break;
        }
        case Token::Kind::Text:
            o->kind = Operand::Kind::Text;
            o->text = t.text;
            break;
        default:
            // Operators, parentheses and the end all land here.
            return fail(t.kind == Token::Kind::End ? QStringLiteral("the expression ends where a value is expected")
                                                   : QStringLiteral("a value is missing before \"%1\"").arg(t.text));
        }
        take();
        return true;
    }

    QStringView text_;
    const ReportValues& values_;
    std::vector<Token> tokens_;
    size_t pos_ = 0;
    QString error_;
    QStringList files_;
};

}  // namespace

std::optional<ViewFilter> ViewFilter::compile(QStringView expression, const ReportValues& values, QString* error)
{
    // A blank expression gets a null root, which passes() treats as passing every record.
    if (expression.trimmed().isEmpty())
        return ViewFilter(nullptr, &values, {});
    Parser parser(expression, values);
    QString why;
    auto root = parser.parse(&why);
    if (!root) {
        // `error` may be null; the reason is then dropped.
        if (error)
            *error = why;
        return std::nullopt;
    }
    return ViewFilter(std::move(root), &values, parser.files());
}

bool ViewFilter::passes() const { return !root_ || root_->eval(*values_); }

}  // namespace corvell
