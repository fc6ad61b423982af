/* The GS grammar: LALR(1), no error productions, so the first syntax error
   ends the parse. Tokens carry no values; actions that need a token's text
   or line read them from the current scanner at the moment they reduce. */

%define api.prefix {gsyy}
%define api.token.prefix {TOK_}
%expect 1

%code requires {
#include <cstdint>
struct GSParseNode;
}

%code {
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "driver/GSTranslationUnit.h"
#include "lexer/GSTokens.h"
#include "lexer/yyFlexLexer.h"
#include "parser/GSParser.h"
#include "types/GSTypes.h"

int gsyylex();
void gsyyerror(const char* message);

namespace {

using namespace GSNode;

int Line() { return GSCompiler::CurrentScanner() ? GSCompiler::CurrentScanner()->lineno() : 0; }

GSParseNode* New(int32_t category, int32_t kind, int32_t subkind = -1)
{
    return GSCompiler::CurrentUnit()->NewNode(category, kind, subkind, Line());
}

GSParseNode* Op(int32_t code, GSParseNode* a, GSParseNode* b = nullptr, GSParseNode* c = nullptr)
{
    GSParseNode* n = New(Expression, Operator, code);
    n->child0 = a;
    n->child1 = b;
    n->child2 = c;
    return n;
}

GSParseNode* LastOf(GSParseNode* list)
{
    GSParseNode* end = list->listTail ? list->listTail : list;
    while (end->next)
        end = end->next;
    return end;
}

// Appends b's chain at the end of a's chain and yields a.
GSParseNode* Append(GSParseNode* a, GSParseNode* b)
{
    if (!a)
        return b;
    if (!b)
        return a;
    LastOf(a)->next = b;
    a->listTail = b;
    return a;
}

void MarkAll(GSParseNode* list, uint32_t mark)
{
    for (GSParseNode* n = list; n; n = n->next)
        n->flags |= mark;
}

GSParseNode* ToName(GSParseNode* id)
{
    id->category = Declaration;
    id->kind = Name;
    return id;
}

GSParseNode* ToMemberName(GSParseNode* id)
{
    id->category = Expression;
    id->kind = MemberName;
    return id;
}

GSParseNode* TypeOf(int32_t subkind, GSParseNode* className)
{
    GSParseNode* n = New(Declaration, TypeSpecifier, subkind);
    n->child0 = className;
    return n;
}

GSParseNode* ClassDecl(uint32_t bits, GSParseNode* name, GSParseNode* parents, GSParseNode* members)
{
    GSParseNode* n = New(Declaration, ClassDeclaration);
    n->flags = bits;
    n->child0 = ToName(name);
    n->child1 = parents;
    n->child2 = members;
    return n;
}

GSParseNode* Function(int32_t kind, GSParseNode* type, GSParseNode* name, GSParseNode* params, GSParseNode* body)
{
    GSParseNode* n = New(Declaration, kind);
    n->child0 = type;
    n->child1 = ToName(name);
    n->child2 = params;
    n->child3 = body;
    if (body)
        body->flags |= FunctionBody;
    return n;
}

GSParseNode* Labelled(GSParseNode* label, GSParseNode* statement)
{
    label->next = statement;
    return label;
}

// A saturating signed 32-bit conversion of digits in the base.
int32_t Saturated(const char* digits, int base)
{
    int64_t value = 0;
    for (const char* p = digits; *p; ++p) {
        const int c = std::tolower(static_cast<unsigned char>(*p));
        const int d = c >= 'a' ? c - 'a' + 10 : c - '0';
        if (d < 0 || d >= base)
            break;
        value = value * base + d;
        if (value > INT32_MAX)
            return INT32_MAX;
    }
    return int32_t(value);
}

GSParseNode* Constant32(int32_t kind, int32_t value)
{
    GSParseNode* n = New(Expression, Constant, kind);
    n->value.i = value;
    return n;
}

GSParseNode* TextConstant()
{
    yyFlexLexer* s = GSCompiler::CurrentScanner();
    const std::string text = GSCompiler::DecodeLiteral(s->YYText(), size_t(s->YYLeng()));
    GSParseNode* n = New(Expression, Constant, StringConstant);
    n->value.text = GSCompiler::CurrentUnit()->CopyText(text.c_str(), text.size());
    return n;
}

GSParseNode* CharConstant()
{
    yyFlexLexer* s = GSCompiler::CurrentScanner();
    const std::string text = GSCompiler::DecodeLiteral(s->YYText(), size_t(s->YYLeng()));
    return Constant32(IntConstant, text.empty() ? 0 : int32_t(static_cast<signed char>(text[0])));
}

GSParseNode* FloatLiteral()
{
    GSParseNode* n = New(Expression, Constant, GSNode::FloatConstant);
    n->value.f = float(std::strtod(GSCompiler::CurrentScanner()->YYText(), nullptr));
    return n;
}

GSParseNode* IncludeName()
{
    yyFlexLexer* s = GSCompiler::CurrentScanner();
    std::string text(s->YYText(), size_t(s->YYLeng()));
    if (!text.empty() && text.back() == '"')
        text.pop_back();
    size_t begin = 0;
    if (begin < text.size() && text[begin] == 'L')
        ++begin;
    if (begin < text.size() && text[begin] == '"')
        ++begin;
    text.erase(0, begin);
    for (char& c : text)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    GSParseNode* n = New(Declaration, Name);
    n->value.text = GSCompiler::CurrentUnit()->CopyText(text.c_str(), text.size());
    return n;
}

} // namespace
}

%union {
    GSParseNode* node;
    uint32_t bits;
}

%token KEYWORD_BREAK 258 KEYWORD_CASE 259 KEYWORD_CONTINUE 260 KEYWORD_DEFAULT 261
%token KEYWORD_ELSE 262 KEYWORD_FOR 263 KEYWORD_GOTO 264 KEYWORD_IF 265 KEYWORD_NULL 266
%token KEYWORD_RETURN 267 KEYWORD_SWITCH 268 KEYWORD_WHILE 269 KEYWORD_AND 270 KEYWORD_OR 271
%token KEYWORD_TRUE 272 KEYWORD_FALSE 273 KEYWORD_VOID 274 KEYWORD_BOOL 275 KEYWORD_INT 276
%token KEYWORD_FLOAT 277 KEYWORD_STRING 278 KEYWORD_OBJECT 279 KEYWORD_CLASS 280
%token KEYWORD_INCLUDE 281 KEYWORD_DEFINE 282 KEYWORD_STATIC 283 KEYWORD_PUBLIC 284
%token KEYWORD_NATIVE 285 KEYWORD_FINAL 286 KEYWORD_THREAD 287 KEYWORD_GAME 288
%token KEYWORD_SECURED 289 KEYWORD_MANDATORY 290 KEYWORD_OBSOLETE 291 KEYWORD_SIZE 292
%token KEYWORD_ISCLASS 293 KEYWORD_COPY 294 KEYWORD_ME 295 KEYWORD_NEW 296 KEYWORD_CAST 297
%token KEYWORD_WAIT 298 KEYWORD_ON 299 IDENTIFIER 300 CONSTANT_HEX 301 CONSTANT_INT 302
%token CONSTANT_CHAR 303 CONSTANT_FLOAT 304 CONSTANT_STRING 305 SYMBOL_OP_DIM 306
%token SYMBOL_RIGHT_SHIFT 307 SYMBOL_LEFT_SHIFT 308 SYMBOL_INC 309 SYMBOL_DEC 310
%token SYMBOL_LTE 311 SYMBOL_GTE 312 SYMBOL_EQ 313 SYMBOL_NEQ 314 ILLEGAL_CHARACTER 315

%type <node> program include_list include_declaration include_file class_declaration_list
%type <node> class_declaration class_list declaration_list declaration
%type <node> function_prototype_declaration function_declaration variable_declaration_list
%type <node> declarator_list declarator type_specifier primitive_type parameter_list parameter
%type <node> compound_statement statement_list statement labeled_statement expression_statement
%type <node> selection_statement iteration_statement jump_statement constant_expression expression
%type <node> assignment_expression logical_or_expression logical_and_expression
%type <node> inclusive_or_expression exclusive_or_expression and_expression equality_expression
%type <node> relational_expression shift_expression additive_expression
%type <node> multiplicative_expression cast_expression unary_expression postfix_expression
%type <node> argument_expression_list primary_expression new_expression identifier constant
%type <bits> declaration_specifiers declaration_specifier unary_operator

%start program

%%

program
    : include_list class_declaration_list { $$ = Append($1, $2); GSCompiler::CurrentUnit()->root = $$; }
    | class_declaration_list { $$ = $1; GSCompiler::CurrentUnit()->root = $$; }
    ;

include_list
    : include_declaration { $$ = $1; }
    | include_list include_declaration { $$ = Append($1, $2); }
    ;

include_declaration
    : KEYWORD_INCLUDE include_file { $$ = New(Declaration, Include); $$->child0 = $2; }
    ;

include_file
    : CONSTANT_STRING { $$ = IncludeName(); }
    ;

class_declaration_list
    : class_declaration { $$ = $1; }
    | class_declaration_list class_declaration { $$ = Append($1, $2); }
    ;

class_declaration
    : KEYWORD_CLASS identifier '{' '}' ';' { $$ = ClassDecl(0, $2, nullptr, nullptr); }
    | KEYWORD_CLASS identifier KEYWORD_ISCLASS class_list '{' '}' ';' { $$ = ClassDecl(0, $2, $4, nullptr); }
    | declaration_specifiers KEYWORD_CLASS identifier '{' '}' ';' { $$ = ClassDecl($1, $3, nullptr, nullptr); }
    | declaration_specifiers KEYWORD_CLASS identifier KEYWORD_ISCLASS class_list '{' '}' ';' { $$ = ClassDecl($1, $3, $5, nullptr); }
    | KEYWORD_CLASS identifier '{' declaration_list '}' ';' { $$ = ClassDecl(0, $2, nullptr, $4); }
    | KEYWORD_CLASS identifier KEYWORD_ISCLASS class_list '{' declaration_list '}' ';' { $$ = ClassDecl(0, $2, $4, $6); }
    | declaration_specifiers KEYWORD_CLASS identifier '{' declaration_list '}' ';' { $$ = ClassDecl($1, $3, nullptr, $5); }
    | declaration_specifiers KEYWORD_CLASS identifier KEYWORD_ISCLASS class_list '{' declaration_list '}' ';' { $$ = ClassDecl($1, $3, $5, $7); }
    ;

class_list
    : identifier { $$ = ToName($1); }
    | class_list ',' identifier { $$ = Append($1, ToName($3)); }
    ;

declaration_list
    : declaration { $$ = $1; }
    | declaration_list declaration { $$ = Append($1, $2); }
    ;

declaration
    : function_declaration { $$ = $1; }
    | function_prototype_declaration { $$ = $1; }
    | variable_declaration_list { $$ = $1; $$->flags |= MemberDeclaration; }
    | declaration_specifiers function_declaration { $$ = $2; $$->flags |= $1; }
    | declaration_specifiers function_prototype_declaration { $$ = $2; $$->flags |= $1; }
    | declaration_specifiers variable_declaration_list { $$ = $2; $$->flags |= $1 | MemberDeclaration; }
    ;

declaration_specifiers
    : declaration_specifier { $$ = $1; }
    | declaration_specifiers declaration_specifier { $$ = $1 | $2; }
    ;

declaration_specifier
    : KEYWORD_PUBLIC { $$ = GSSpecifier::Public; }
    | KEYWORD_NATIVE { $$ = GSSpecifier::Native; }
    | KEYWORD_FINAL { $$ = GSSpecifier::Final; }
    | KEYWORD_THREAD { $$ = GSSpecifier::Thread; }
    | KEYWORD_STATIC { $$ = GSSpecifier::Static; }
    | KEYWORD_GAME { $$ = GSSpecifier::Game; }
    | KEYWORD_SECURED { $$ = GSSpecifier::Secured; }
    | KEYWORD_MANDATORY { $$ = GSSpecifier::Mandatory; }
    | KEYWORD_OBSOLETE { $$ = GSSpecifier::Obsolete; }
    | KEYWORD_DEFINE { $$ = GSSpecifier::Define; }
    ;

function_prototype_declaration
    : type_specifier identifier '(' ')' ';' { $$ = Function(FunctionPrototype, $1, $2, nullptr, nullptr); }
    | type_specifier identifier '(' KEYWORD_VOID ')' ';' { $$ = Function(FunctionPrototype, $1, $2, nullptr, nullptr); }
    | type_specifier identifier '(' parameter_list ')' ';' { $$ = Function(FunctionPrototype, $1, $2, $4, nullptr); }
    ;

function_declaration
    : type_specifier identifier '(' ')' compound_statement { $$ = Function(FunctionDefinition, $1, $2, nullptr, $5); }
    | type_specifier identifier '(' KEYWORD_VOID ')' compound_statement { $$ = Function(FunctionDefinition, $1, $2, nullptr, $6); }
    | type_specifier identifier '(' parameter_list ')' compound_statement { $$ = Function(FunctionDefinition, $1, $2, $4, $6); }
    ;

variable_declaration_list
    : type_specifier declarator_list ';' { $$ = New(Declaration, VariableDeclaration); $$->child0 = $1; $$->child1 = $2; }
    ;

declarator_list
    : declarator { $$ = $1; }
    | declarator_list ',' declarator { $$ = Append($1, $3); }
    ;

declarator
    : identifier { $$ = New(Declaration, Declarator); $$->child0 = ToName($1); }
    | identifier '=' constant_expression { $$ = New(Declaration, Declarator); $$->child0 = ToName($1); $$->child1 = $3; }
    ;

type_specifier
    : primitive_type { $$ = $1; }
    | primitive_type SYMBOL_OP_DIM { $$ = $1; $$->subkind += 6; }
    | identifier { $$ = TypeOf(GSType::Object, ToName($1)); }
    | identifier SYMBOL_OP_DIM { $$ = TypeOf(GSType::ObjectArray, ToName($1)); }
    ;

primitive_type
    : KEYWORD_VOID { $$ = TypeOf(GSType::Void, nullptr); }
    | KEYWORD_BOOL { $$ = TypeOf(GSType::Bool, nullptr); }
    | KEYWORD_INT { $$ = TypeOf(GSType::Int, nullptr); }
    | KEYWORD_FLOAT { $$ = TypeOf(GSType::Float, nullptr); }
    | KEYWORD_STRING { $$ = TypeOf(GSType::String, nullptr); }
    | KEYWORD_OBJECT { $$ = TypeOf(GSType::Object, nullptr); }
    ;

parameter_list
    : parameter { $$ = $1; }
    | parameter_list ',' parameter { $$ = Append($1, $3); }
    ;

parameter
    : type_specifier identifier { $$ = New(Declaration, Parameter); $$->child0 = $1; $$->child1 = ToName($2); }
    ;

compound_statement
    : '{' '}' { $$ = New(Statement, Compound); }
    | '{' statement_list '}' { $$ = New(Statement, Compound); $$->child0 = $2; }
    ;

statement_list
    : statement { $$ = $1; }
    | statement_list statement { $$ = Append($1, $2); }
    ;

statement
    : variable_declaration_list { $$ = $1; }
    | labeled_statement { $$ = $1; }
    | compound_statement { $$ = $1; }
    | expression_statement { $$ = $1; }
    | selection_statement { $$ = $1; }
    | iteration_statement { $$ = $1; }
    | jump_statement { $$ = $1; }
    ;

labeled_statement
    : identifier ':' statement { GSParseNode* n = New(Statement, Label); n->child0 = ToName($1); $$ = Labelled(n, $3); }
    | KEYWORD_CASE constant_expression ':' statement { GSParseNode* n = New(Statement, Case); n->child0 = $2; $$ = Labelled(n, $4); }
    | KEYWORD_DEFAULT ':' statement { $$ = Labelled(New(Statement, Default), $3); }
    | KEYWORD_ON constant ',' constant ':' statement { GSParseNode* n = New(Statement, On); n->child0 = $2; n->child1 = $4; $$ = Labelled(n, $6); }
    | KEYWORD_ON constant ',' constant ',' unary_expression ':' statement { GSParseNode* n = New(Statement, On); n->child0 = $2; n->child1 = $4; n->child2 = $6; $$ = Labelled(n, $8); }
    ;

expression_statement
    : ';' { $$ = nullptr; }
    | expression ';' { $$ = $1; MarkAll($1, ValueDiscarded); }
    ;

selection_statement
    : KEYWORD_IF '(' expression ')' statement { $$ = New(Statement, If); $$->child0 = $3; $$->child1 = $5; }
    | KEYWORD_IF '(' expression ')' statement KEYWORD_ELSE statement { $$ = New(Statement, If); $$->child0 = $3; $$->child1 = $5; $$->child2 = $7; }
    | KEYWORD_SWITCH '(' expression ')' compound_statement { $$ = New(Statement, Switch); $$->child0 = $3; $$->child1 = $5; }
    | KEYWORD_WAIT '(' ')' compound_statement { $$ = New(Statement, Wait); $$->child0 = $4; }
    ;

iteration_statement
    : KEYWORD_WHILE '(' expression ')' statement { $$ = New(Statement, While); $$->child0 = $3; $$->child1 = $5; }
    | KEYWORD_FOR '(' expression_statement expression_statement ')' statement
        { $$ = New(Statement, For); $$->child0 = $3; $$->child1 = $4; $$->child2 = $6;
          if ($4) LastOf($4)->flags &= ~uint32_t(ValueDiscarded); }
    | KEYWORD_FOR '(' expression_statement expression_statement expression ')' statement
        { $$ = New(Statement, For); $$->child0 = $3; $$->child1 = $4; $$->child2 = $7; $$->child3 = $5;
          if ($4) LastOf($4)->flags &= ~uint32_t(ValueDiscarded);
          MarkAll($5, ValueDiscarded); }
    ;

jump_statement
    : KEYWORD_GOTO identifier ';' { $$ = New(Statement, Goto); $$->child0 = ToName($2); }
    | KEYWORD_CONTINUE ';' { $$ = New(Statement, Continue); }
    | KEYWORD_BREAK ';' { $$ = New(Statement, Break); }
    | KEYWORD_RETURN ';' { $$ = New(Statement, Return); }
    | KEYWORD_RETURN expression ';' { $$ = New(Statement, Return); $$->child0 = $2; }
    ;

constant_expression
    : logical_or_expression { $$ = $1; }
    ;

expression
    : assignment_expression { $$ = $1; }
    | expression ',' assignment_expression
        { /* everything before the chain appended last is marked already */
          MarkAll($1->listTail ? $1->listTail : $1, ValueDiscarded); $$ = Append($1, $3); }
    ;

assignment_expression
    : logical_or_expression { $$ = $1; }
    | unary_expression '=' assignment_expression { $$ = Op(GSOperator::Assign, $1, $3); }
    ;

logical_or_expression
    : logical_and_expression { $$ = $1; }
    | logical_or_expression KEYWORD_OR logical_and_expression { $$ = Op(GSOperator::LogicalOr, $1, $3); }
    ;

logical_and_expression
    : inclusive_or_expression { $$ = $1; }
    | logical_and_expression KEYWORD_AND inclusive_or_expression { $$ = Op(GSOperator::LogicalAnd, $1, $3); }
    ;

inclusive_or_expression
    : exclusive_or_expression { $$ = $1; }
    | inclusive_or_expression '|' exclusive_or_expression { $$ = Op(GSOperator::BitOr, $1, $3); }
    ;

exclusive_or_expression
    : and_expression { $$ = $1; }
    | exclusive_or_expression '^' and_expression { $$ = Op(GSOperator::BitXor, $1, $3); }
    ;

and_expression
    : equality_expression { $$ = $1; }
    | and_expression '&' equality_expression { $$ = Op(GSOperator::BitAnd, $1, $3); }
    ;

equality_expression
    : relational_expression { $$ = $1; }
    | equality_expression SYMBOL_EQ relational_expression { $$ = Op(GSOperator::Equal, $1, $3); }
    | equality_expression SYMBOL_NEQ relational_expression { $$ = Op(GSOperator::NotEqual, $1, $3); }
    ;

relational_expression
    : shift_expression { $$ = $1; }
    | relational_expression '<' shift_expression { $$ = Op(GSOperator::Less, $1, $3); }
    | relational_expression '>' shift_expression { $$ = Op(GSOperator::Greater, $1, $3); }
    | relational_expression SYMBOL_LTE shift_expression { $$ = Op(GSOperator::LessEqual, $1, $3); }
    | relational_expression SYMBOL_GTE shift_expression { $$ = Op(GSOperator::GreaterEqual, $1, $3); }
    ;

shift_expression
    : additive_expression { $$ = $1; }
    | shift_expression SYMBOL_LEFT_SHIFT additive_expression { $$ = Op(GSOperator::ShiftLeft, $1, $3); }
    | shift_expression SYMBOL_RIGHT_SHIFT additive_expression { $$ = Op(GSOperator::ShiftRight, $1, $3); }
    ;

additive_expression
    : multiplicative_expression { $$ = $1; }
    | additive_expression '+' multiplicative_expression { $$ = Op(GSOperator::Add, $1, $3); }
    | additive_expression '-' multiplicative_expression { $$ = Op(GSOperator::Subtract, $1, $3); }
    ;

multiplicative_expression
    : cast_expression { $$ = $1; }
    | multiplicative_expression '*' cast_expression { $$ = Op(GSOperator::Multiply, $1, $3); }
    | multiplicative_expression '/' cast_expression { $$ = Op(GSOperator::Divide, $1, $3); }
    | multiplicative_expression '%' cast_expression { $$ = Op(GSOperator::Remainder, $1, $3); }
    ;

cast_expression
    : unary_expression { $$ = $1; }
    | '(' primitive_type ')' cast_expression { $$ = Op(GSOperator::Cast, $4, $2); }
    | '(' primitive_type SYMBOL_OP_DIM ')' cast_expression { $2->subkind += 6; $$ = Op(GSOperator::Cast, $5, $2); }
    | KEYWORD_CAST '<' type_specifier '>' cast_expression { $$ = Op(GSOperator::Cast, $5, $3); }
    ;

unary_expression
    : postfix_expression { $$ = $1; }
    | SYMBOL_INC unary_expression { $$ = Op(GSOperator::PreIncrement, $2); }
    | SYMBOL_DEC unary_expression { $$ = Op(GSOperator::PreDecrement, $2); }
    | unary_operator cast_expression { $$ = Op(int32_t($1), $2); }
    ;

unary_operator
    : '+' { $$ = GSOperator::UnaryPlus; }
    | '-' { $$ = GSOperator::UnaryMinus; }
    | '~' { $$ = GSOperator::BitNot; }
    | '!' { $$ = GSOperator::Not; }
    ;

postfix_expression
    : primary_expression { $$ = $1; }
    | postfix_expression '[' ',' assignment_expression ']' { $$ = Op(GSOperator::Range, $1, nullptr, $4); }
    | postfix_expression '[' assignment_expression ',' ']' { $$ = Op(GSOperator::Range, $1, $3, nullptr); }
    | postfix_expression '[' assignment_expression ',' assignment_expression ']' { $$ = Op(GSOperator::Range, $1, $3, $5); }
    | postfix_expression '[' assignment_expression ']' { $$ = Op(GSOperator::Index, $1, $3); }
    | postfix_expression '(' ')' { $$ = New(Expression, Call); $$->child0 = $1; }
    | postfix_expression '(' argument_expression_list ')' { $$ = New(Expression, Call); $$->child0 = $1; $$->child1 = $3; }
    | postfix_expression '.' identifier { $$ = Op(GSOperator::Member, $1, ToMemberName($3)); }
    | postfix_expression SYMBOL_INC { $$ = Op(GSOperator::PostIncrement, $1); }
    | postfix_expression SYMBOL_DEC { $$ = Op(GSOperator::PostDecrement, $1); }
    | postfix_expression '.' KEYWORD_SIZE '(' ')' { $$ = Op(GSOperator::Size, $1); }
    | postfix_expression '.' KEYWORD_ISCLASS '(' identifier ')' { $$ = Op(GSOperator::IsClass, $1, ToName($5)); }
    | postfix_expression '.' KEYWORD_COPY '(' assignment_expression ')' { $$ = Op(GSOperator::Copy, $1, $5); }
    ;

argument_expression_list
    : assignment_expression { $$ = $1; }
    | argument_expression_list ',' assignment_expression { $$ = Append($1, $3); }
    ;

primary_expression
    : identifier { $$ = $1; }
    | KEYWORD_ME { $$ = New(Expression, Me); }
    | KEYWORD_NULL { $$ = New(Expression, Null); }
    | constant { $$ = $1; }
    | new_expression { $$ = $1; }
    | '(' expression ')' { $$ = $2; }
    ;

new_expression
    : KEYWORD_NEW primitive_type '(' ')' { $$ = Op(GSOperator::New, $2); }
    | KEYWORD_NEW primitive_type '(' argument_expression_list ')' { $$ = Op(GSOperator::New, $2, nullptr, $4); }
    | KEYWORD_NEW primitive_type '[' expression ']' { $2->subkind += 6; $$ = Op(GSOperator::New, $2, $4); }
    | KEYWORD_NEW identifier '(' ')' { $$ = Op(GSOperator::New, TypeOf(GSType::Object, ToName($2))); }
    | KEYWORD_NEW identifier '(' argument_expression_list ')' { $$ = Op(GSOperator::New, TypeOf(GSType::Object, ToName($2)), nullptr, $4); }
    | KEYWORD_NEW identifier '[' expression ']' { $$ = Op(GSOperator::New, TypeOf(GSType::ObjectArray, ToName($2)), $4); }
    ;

identifier
    : IDENTIFIER { $$ = New(Expression, Identifier); $$->value.text = GSCompiler::CurrentUnit()->CopyText(GSCompiler::CurrentScanner()->YYText()); }
    ;

constant
    : CONSTANT_HEX { $$ = Constant32(IntConstant, Saturated(GSCompiler::CurrentScanner()->YYText() + 2, 16)); }
    | CONSTANT_INT { $$ = Constant32(IntConstant, Saturated(GSCompiler::CurrentScanner()->YYText(), 10)); }
    | CONSTANT_CHAR { $$ = CharConstant(); }
    | CONSTANT_FLOAT { $$ = FloatLiteral(); }
    | CONSTANT_STRING { $$ = TextConstant(); }
    | KEYWORD_TRUE { $$ = Constant32(BoolConstant, 1); }
    | KEYWORD_FALSE { $$ = Constant32(BoolConstant, 0); }
    ;

%%

static_assert(int(TOK_KEYWORD_BREAK) == int(GSToken::KEYWORD_BREAK) && int(TOK_KEYWORD_ON) == int(GSToken::KEYWORD_ON) &&
                  int(TOK_IDENTIFIER) == int(GSToken::IDENTIFIER) &&
                  int(TOK_ILLEGAL_CHARACTER) == int(GSToken::ILLEGAL_CHARACTER),
              "the grammar's terminal codes are the scanner's");

int gsyylex()
{
    yyFlexLexer* scanner = GSCompiler::CurrentScanner();
    return scanner ? scanner->yylex() : 0;
}

void gsyyerror(const char* message)
{
    // The grammar's own wording is "parse error"; an exhausted stack is the
    // only other failure it reports.
    GSCompiler::ReportParserError(std::strcmp(message, "memory exhausted") == 0 ? "parser stack overflow"
                                                                                : "parse error");
}

namespace GSCompiler {

int Parse()
{
    if (!CurrentUnit())
        return 1;
    return gsyyparse();
}

} // namespace GSCompiler
