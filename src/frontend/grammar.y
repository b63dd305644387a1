/* Grammar of the modelling language (new and old model syntax, properties).
 * The parser builds nothing: it calls the builder of the parse context as it
 * reduces. Error productions keep going after syntax errors so that one text
 * reports as many problems as possible. */

%code requires {
#include "frontend/parser_context.h"
}

%code {
#include <cstring>
#include <new>
#include <string>

/* A fixed stack that is never enlarged: deep nesting ends the parse with an
 * error instead of exhausting the process. */
#define YYINITDEPTH 200
#define YYMAXDEPTH 200
#define yyoverflow(message, states, statesSize, values, valuesSize, locations, \
                   locationsSize, stackSize)                                   \
    ctx.report(yylloc, "parser stack overflow")

namespace {

int trelvo_lex(TRELVO::ParserValue* value, TRELVO::ParserLocation* location,
               TRELVO::ParserContext& ctx);
void trelvo_error(TRELVO::ParserLocation* location, TRELVO::ParserContext& ctx,
                  const char* message);

TRELVO::ParserLocation span(const TRELVO::ParserLocation& first,
                            const TRELVO::ParserLocation& last) {
    return TRELVO::ParserLocation{first.first_line, first.first_column, last.last_line,
                                  last.last_column};
}

void copyId(char* target, const char* text) {
    std::strncpy(target, text, TRELVO::identifierLength);
    target[TRELVO::identifierLength] = '\0';
}

}  // namespace

/* One builder call at a location. */
#define CALL(location, operation) ctx.call((location), [&] { ctx.builder->operation; })
/* The message of an error production, where the syntax error was found. */
#define REPORT(message) ctx.report(ctx.syntaxError, (message))
}

%define api.pure full
%define api.prefix {trelvo_}
%define api.value.type {TRELVO::ParserValue}
%define api.location.type {TRELVO::ParserLocation}
%define parse.error custom
%locations
%param {TRELVO::ParserContext& ctx}

/* Declared in this order so that expected-token lists come out in it. */
%token T_ASSIGNMENT T_ASSPLUS T_ASSMINUS T_ASSMULT T_ASSDIV T_ASSMOD
%token T_ASSOR T_ASSAND T_ASSXOR T_ASSLSHIFT T_ASSRSHIFT
%token T_EXCLAM
%token T_INCREMENT T_DECREMENT
%token T_PLUS T_MINUS T_MULT T_DIV T_MOD
%token T_MIN T_MAX
%token T_OR T_XOR T_LSHIFT T_RSHIFT
%token T_BOOL_AND T_BOOL_OR
%token T_KW_AND T_KW_OR T_KW_IMPLY T_KW_NOT
%token T_LT T_LEQ T_EQ T_NEQ T_GEQ T_GT
%token T_FOR T_WHILE T_DO T_IF T_ELSE T_RETURN
%token T_BREAK T_CONTINUE T_SWITCH T_CASE T_DEFAULT
%token T_CHAN_PRIORITY T_PROC_PRIORITY
%token T_TYPEDEF T_STRUCT
%token T_CONST
%token T_OLDCONST
%token T_URGENT T_BROADCAST
%token T_TRUE T_FALSE
%token T_META
%token T_SYSTEM T_PROCESS T_STATE T_COMMIT T_INIT T_TRANS
%token T_ARROW
%token T_SELECT
%token T_GUARD T_SYNC T_ASSIGN
%token T_BEFORE T_AFTER
%token T_PROGRESS
%token T_DEADLOCK
%token T_EF T_EG T_AF T_AG
%token T_LEADSTO
%token T_QUIT
%token T_ERROR
%token <string> T_ID T_TYPENAME
%token <number> T_NAT
%token T_NEW T_NEW_DECLARATION T_NEW_LOCAL_DECL T_NEW_INST T_NEW_SYSTEM
%token T_NEW_PARAMETERS T_NEW_INVARIANT T_NEW_GUARD T_NEW_SYNC T_NEW_ASSIGN T_NEW_SELECT
%token T_OLD T_OLD_DECLARATION T_OLD_LOCAL_DECL T_OLD_INST T_OLD_PARAMETERS
%token T_OLD_INVARIANT T_OLD_GUARD T_OLD_ASSIGN
%token T_PROPERTY T_EXPRESSION
%token '?' ':' '&' '(' ')' '[' ']' '.' '\'' ';' ',' '{' '}' '\n'
%token UOPERATOR

%type <string> Id
%type <number> ParameterList OptionalParameterList Parameter
%type <number> ArrayDecl VarInit FieldInitList TypeIdList
%type <number> FieldDeclList FieldDecl FieldDeclIdList TypePrefix Range
%type <number> AssignOp UnaryOp ArgList
%type <number> OldConstDeclIdList OldProcParams OldProcParamList OldProcParam OldProcConstParam
%type <number> Quantifier

%left T_KW_OR T_KW_IMPLY
%left T_KW_AND
%precedence T_KW_NOT
%right T_ASSIGNMENT T_ASSPLUS T_ASSMINUS T_ASSMULT T_ASSDIV T_ASSMOD T_ASSOR T_ASSAND T_ASSXOR T_ASSLSHIFT T_ASSRSHIFT
%right '?' ':'
%left T_BOOL_OR
%left T_BOOL_AND
%left T_OR
%left T_XOR
%left '&'
%left T_EQ T_NEQ
%left T_LT T_LEQ T_GEQ T_GT
%left T_MIN T_MAX
%left T_LSHIFT T_RSHIFT
%left T_PLUS T_MINUS
%left T_MULT T_DIV T_MOD
%precedence UOPERATOR
%precedence T_INCREMENT T_DECREMENT '[' '.' '\''

%expect 1  /* the dangling else, shifted */
%start Zeltra

%%

Zeltra:
    T_NEW WholeModel                { CALL(@$, done()); }
  | T_NEW_DECLARATION Declaration
  | T_NEW_LOCAL_DECL ProcLocalDeclList
  | T_NEW_INST Inst
  | T_NEW_SYSTEM System
  | T_NEW_PARAMETERS ParameterList  { ctx.result = $2; }
  | T_NEW_INVARIANT Expression
  | T_NEW_SELECT SelectList
  | T_NEW_GUARD Expression          { CALL(@$, procGuard()); }
  | T_NEW_SYNC SyncExpr
  | T_NEW_ASSIGN ExprList           { CALL(@$, procUpdate()); }
  | T_OLD OldWholeModel             { CALL(@$, done()); }
  | T_OLD_DECLARATION OldDeclaration
  | T_OLD_LOCAL_DECL OldVarDeclList
  | T_OLD_INST Inst
  | T_OLD_PARAMETERS OldProcParamList { ctx.result = $2; }
  | T_OLD_INVARIANT OldInvariant
  | T_OLD_GUARD OldGuardList        { CALL(@$, procGuard()); }
  | T_OLD_ASSIGN ExprList           { CALL(@$, procUpdate()); }
  | T_PROPERTY PropertyList
  | T_EXPRESSION Expression
  ;

/* Model structure (new syntax) */

WholeModel:
    Declaration Inst System
  ;

Inst:
    %empty
  | Inst T_ID T_ASSIGNMENT T_ID '(' { CALL(span(@2, @5), instantiationBegin($2, $4)); }
        ArgList ')' ';'             { CALL(span(@2, @9), instantiationEnd($2, $4, $7)); }
  | Inst T_ID T_ASSIGNMENT T_ID '(' error ')' ';' { REPORT("argument expression list expected"); }
  | Inst T_ID T_ASSIGNMENT T_ID '(' error ';'     { REPORT("')' expected"); }
  | Inst T_ID T_ASSIGNMENT T_ID error ';'         { REPORT("'(' expected"); }
  | Inst T_ID error ';'                           { REPORT("'=' expected"); }
  ;

System:
    ChanPriorityDecl ProcPriorityDecl SysDecl Progress
  ;

ChanPriorityDecl:
    %empty
  | T_CHAN_PRIORITY PriorityOrder ';'
  ;

ProcPriorityDecl:
    %empty
  | T_PROC_PRIORITY PriorityOrder ';'
  ;

PriorityOrder:
    T_ID                            { CALL(@$, priorityFirst($1)); }
  | PriorityOrder T_EQ T_ID         { CALL(@$, priorityEqual($3)); }
  | PriorityOrder T_LT T_ID         { CALL(@$, priorityLess($3)); }
  | PriorityOrder T_EQ error
  | PriorityOrder T_LT error
  ;

SysDecl:
    T_SYSTEM ProcessList ';'
  | T_SYSTEM ProcessList error ';'  { REPORT("';' expected"); }
  | T_SYSTEM error ';'              { REPORT("process identifiers expected"); }
  ;

ProcessList:
    T_ID                            { CALL(@$, process($1)); }
  | ProcessList ',' T_ID            { CALL(@3, process($3)); }
  ;

Progress:
    %empty
  | T_PROGRESS '{' ProgressMeasureList '}'
  ;

ProgressMeasureList:
    %empty
  | ProgressMeasureList Expression ':' Expression ';' { CALL(span(@2, @5), declProgress(true)); }
  | ProgressMeasureList Expression ';'                { CALL(span(@2, @3), declProgress(false)); }
  ;

/* Declarations (new syntax) */

Declaration:
    %empty
  | Declaration FunctionDecl
  | Declaration VariableDecl
  | Declaration TypeDecl
  | Declaration ProcDecl
  | Declaration BeforeUpdateDecl
  | Declaration AfterUpdateDecl
  | error ';'
  ;

BeforeUpdateDecl:
    T_BEFORE '{' ExprList '}'       { CALL(@$, beforeUpdate()); }
  ;

AfterUpdateDecl:
    T_AFTER '{' ExprList '}'        { CALL(@$, afterUpdate()); }
  ;

FunctionDecl:
    Type Id OptionalParameterList '{' { CALL(span(@1, @4), declFuncBegin($2, $3)); }
        BlockLocalDeclList StatementList '}' { CALL(@$, declFuncEnd()); }
  ;

OptionalParameterList:
    '(' ')'                         { $$ = 0; }
  | '(' ParameterList ')'           { $$ = $2; }
  | '(' error ')'                   { $$ = 0; }
  ;

ParameterList:
    Parameter                       { $$ = 1; }
  | ParameterList ',' Parameter     { $$ = $1 + 1; }
  ;

Parameter:
    Type '&' T_ID ArrayDecl {
        CALL(@$, declParameter($3, true, $4));
        CALL(@$, declParameterEnd());
        $$ = 1;
    }
  | Type T_ID ArrayDecl {
        CALL(@$, declParameter($2, false, $3));
        CALL(@$, declParameterEnd());
        $$ = 1;
    }
  ;

VariableDecl:
    Type DeclIdList ';'             { CALL(@$, declVarEnd()); }
  ;

DeclIdList:
    DeclId
  | DeclIdList ',' DeclId
  ;

DeclId:
    Id ArrayDecl VarInit            { CALL(@$, declVar($1, $2, $3 != 0)); }
  ;

VarInit:
    %empty                          { $$ = 0; }
  | T_ASSIGNMENT Initializer        { $$ = 1; }
  ;

Initializer:
    Expression
  | '{' FieldInitList '}'           { CALL(@$, declInitialieserList($2)); }
  ;

FieldInitList:
    FieldInit                       { $$ = 1; }
  | FieldInitList ',' FieldInit     { $$ = $1 + 1; }
  ;

FieldInit:
    Id ':' Initializer              { CALL(@$, declFieldInit($1)); }
  | Initializer                     { CALL(@$, declFieldInit("")); }
  ;

ArrayDecl:
    %empty                          { $$ = 0; }
  | ArrayDecl '[' Expression ']'    { $$ = $1 + 1; }
  | ArrayDecl '[' error ']' {
        REPORT("constant expression expected");
        CALL(span(@2, @4), exprNar(1));
        $$ = $1 + 1;
    }
  ;

TypeDecl:
    T_TYPEDEF Type TypeIdList ';'   { CALL(@$, declTypeDefEnd()); }
  | T_TYPEDEF error ';'             { CALL(@$, declTypeDefEnd()); }
  ;

TypeIdList:
    TypeId                          { $$ = 1; }
  | TypeIdList ',' TypeId           { $$ = $1 + 1; }
  ;

TypeId:
    Id ArrayDecl                    { CALL(@$, declTypeDef($1, $2)); }
  ;

Type:
    TypePrefix T_TYPENAME Range     { CALL(@$, typeName($1, $2, $3)); }
  | TypePrefix T_STRUCT '{' FieldDeclList '}' { CALL(@$, typeStruct($1, $4)); }
  | TypePrefix T_STRUCT '{' error '}' {
        REPORT("member declarations expected");
        CALL(@$, typeStruct($1, 0));
    }
  ;

Id:
    T_ID
  | T_TYPENAME
  ;

FieldDeclList:
    FieldDecl                       { $$ = $1; }
  | FieldDeclList FieldDecl         { $$ = $1 + $2; }
  ;

FieldDecl:
    Type FieldDeclIdList ';'        { CALL(@$, structFieldEnd()); $$ = $2; }
  ;

FieldDeclIdList:
    FieldDeclId                     { $$ = 1; }
  | FieldDeclIdList ',' FieldDeclId { $$ = $1 + 1; }
  ;

FieldDeclId:
    Id ArrayDecl                    { CALL(@$, structField($1, $2)); }
  ;

TypePrefix:
    %empty                          { $$ = TRELVO::PREFIX_CODE_NONE; }
  | T_URGENT                        { $$ = TRELVO::PREFIX_CODE_URGENT; }
  | T_BROADCAST                     { $$ = TRELVO::PREFIX_CODE_BROADCAST; }
  | T_URGENT T_BROADCAST            { $$ = TRELVO::PREFIX_CODE_URGENT_BROADCAST; }
  | T_CONST                         { $$ = TRELVO::PREFIX_CODE_CONST; }
  | T_META                          { $$ = TRELVO::PREFIX_CODE_META; }
  ;

Range:
    %empty                          { $$ = 0; }
  | '[' Expression ']'              { $$ = 1; }
  | '[' Expression ',' Expression ']' { $$ = 2; }
  | '[' error ']'                   { $$ = 0; }
  ;

/* Templates (new syntax) */

ProcDecl:
    T_PROCESS Id OptionalParameterList '{' { CALL(span(@1, @4), procBegin($2, $3)); }
        ProcBody '}'                { CALL(@$, procEnd()); }
  | T_PROCESS Id '{' {
        ctx.report(@3, "'(' expected");
        CALL(span(@1, @3), procBegin($2, 0));
    }
        ProcBody '}'                { CALL(@$, procEnd()); }
  ;

ProcBody:
    ProcLocalDeclList States LocFlags Init Transitions
  ;

ProcLocalDeclList:
    %empty
  | ProcLocalDeclList FunctionDecl
  | ProcLocalDeclList VariableDecl
  | ProcLocalDeclList TypeDecl
  ;

States:
    T_STATE StateDeclList ';'
  | T_STATE StateDeclList error ';' { REPORT("';' expected"); }
  | T_STATE error ';'               { REPORT("state declaration expected"); }
  | error ';'
  ;

StateDeclList:
    StateDecl
  | StateDeclList ',' StateDecl
  ;

StateDecl:
    T_ID                            { CALL(@$, procState($1, false)); }
  | T_ID '{' Expression '}'         { CALL(@$, procState($1, true)); }
  | T_ID '{' error '}' {
        REPORT("invariant expression expected");
        CALL(@$, procState($1, false));
    }
  ;

Init:
    T_INIT T_ID ';'                 { CALL(@$, procStateInit($2)); }
  | error ';'
  ;

Transitions:
    %empty
  | T_TRANS TransitionList ';'
  | T_TRANS error ';'               { REPORT("';' expected"); }
  ;

TransitionList:
    Transition
  | TransitionList ',' TransitionOpt
  ;

Transition:
    T_ID T_ARROW T_ID '{'           { CALL(span(@1, @4), procEdgeBegin($1, $3)); }
        Select Guard Sync Assign '}' {
        copyId(ctx.lastSource, $1);
        CALL(@$, procEdgeEnd($1, $3));
    }
  ;

TransitionOpt:
    T_ARROW T_ID '{'                { CALL(span(@1, @3), procEdgeBegin(ctx.lastSource, $2)); }
        Select Guard Sync Assign '}' { CALL(@$, procEdgeEnd(ctx.lastSource, $2)); }
  | Transition
  ;

Select:
    %empty
  | T_SELECT SelectList ';'
  ;

SelectList:
    Id ':' Type                     { CALL(@$, procSelect($1)); }
  | SelectList ',' Id ':' Type      { CALL(span(@3, @5), procSelect($3)); }
  ;

Guard:
    %empty
  | T_GUARD Expression ';'          { CALL(@$, procGuard()); }
  | T_GUARD Expression error ';' {
        ctx.report(yylloc, "';' expected");
        CALL(@$, procGuard());
    }
  | T_GUARD error ';'               { ctx.report(yylloc, "guard expression expected"); }
  ;

Sync:
    %empty
  | T_SYNC SyncExpr ';'
  | T_SYNC SyncExpr error ';'       { ctx.report(yylloc, "';' expected"); }
  | T_SYNC error ';'                { ctx.report(yylloc, "synchronization expression expected"); }
  ;

SyncExpr:
    Expression T_EXCLAM             { CALL(@$, procSync(TRELVO::SYNC_SEND)); }
  | Expression error T_EXCLAM {
        REPORT("'!' expected");
        CALL(@$, procSync(TRELVO::SYNC_SEND));
    }
  | Expression '?'                  { CALL(@$, procSync(TRELVO::SYNC_RECEIVE)); }
  | Expression error '?' {
        REPORT("'?' expected");
        CALL(@$, procSync(TRELVO::SYNC_RECEIVE));
    }
  ;

Assign:
    %empty
  | T_ASSIGN ExprList ';'           { CALL(@$, procUpdate()); }
  | T_ASSIGN error ';'              { REPORT("assignment expression expected"); }
  ;

LocFlags:
    %empty
  | Commit
  | Urgent
  | Commit Urgent
  ;

Commit:
    T_COMMIT CStateList ';'
  | T_COMMIT CStateList error ';'   { REPORT("';' expected"); }
  | T_COMMIT error ';'              { REPORT("state identifier expected"); }
  ;

Urgent:
    T_URGENT UStateList ';'
  | T_URGENT UStateList error ';'   { REPORT("';' expected"); }
  | T_URGENT error ';'              { REPORT("state identifier expected"); }
  ;

CStateList:
    T_ID                            { CALL(@$, procStateCommit($1)); }
  | CStateList ',' T_ID             { CALL(@3, procStateCommit($3)); }
  ;

UStateList:
    T_ID                            { CALL(@$, procStateUrgent($1)); }
  | UStateList ',' T_ID             { CALL(@3, procStateUrgent($3)); }
  ;

/* Statements (new syntax, function bodies) */

Block:
    '{'                             { CALL(@1, blockBegin()); }
        BlockLocalDeclList StatementList '}' { CALL(@$, blockEnd()); }
  ;

BlockLocalDeclList:
    %empty
  | BlockLocalDeclList VariableDecl
  | BlockLocalDeclList TypeDecl
  ;

StatementList:
    %empty
  | StatementList Statement
  | StatementList error ';'
  ;

Statement:
    Block
  | ';'                             { CALL(@$, emptyStatement()); }
  | Expression ';'                  { CALL(@$, exprStatement()); }
  | T_FOR '(' ExprList ';' ExprList ';' ExprList ')' { CALL(span(@1, @8), forBegin()); }
        Statement                   { CALL(@$, forEnd()); }
  | T_FOR '(' Id ':' Type ')'       { CALL(span(@1, @6), iterationBegin($3)); }
        Statement                   { CALL(@$, iterationEnd($3)); }
  | T_FOR '(' error ')' Statement
  | T_WHILE '('                     { CALL(span(@1, @2), whileBegin()); }
        ExprList ')' Statement      { CALL(@$, whileEnd()); }
  | T_WHILE '(' error ')' Statement
  | T_DO                            { CALL(@1, doWhileBegin()); }
        Statement T_WHILE '(' ExprList ')' ';' { CALL(@$, doWhileEnd()); }
  | T_IF '('                        { CALL(span(@1, @2), ifBegin()); }
        ExprList ')' Statement ElsePart
  | T_RETURN Expression ';'         { CALL(@$, returnStatement(true)); }
  | T_RETURN ';'                    { CALL(@$, returnStatement(false)); }
  ;

ElsePart:
    %empty                          { CALL(@$, ifEnd(false)); }
  | T_ELSE                          { CALL(@1, ifElse()); }
        Statement                   { CALL(@$, ifEnd(true)); }
  ;

/* Expressions (all syntaxes) */

ExprList:
    Expression
  | ExprList ',' Expression         { CALL(@$, exprComma()); }
  ;

Expression:
    T_FALSE                         { CALL(@$, exprFalse()); }
  | T_TRUE                          { CALL(@$, exprTrue()); }
  | T_NAT                           { CALL(@$, exprNar($1)); }
  | T_ID                            { CALL(@$, exprId($1)); }
  | T_ID '(' CallBegin ArgList ')'  { CALL(@$, exprCallEnd($4)); }
  | T_ID '(' CallBegin error ')' {
        REPORT("argument expression list expected");
        CALL(@$, exprCallEnd(0));
    }
  | Expression '[' Expression ']'   { CALL(@$, exprArray()); }
  | Expression '[' error ']' {
        REPORT("expression expected");
        CALL(@$, exprFalse());
    }
  | '(' Expression ')'
  | '(' error ')' {
        REPORT("expression expected");
        CALL(@$, exprFalse());
    }
  | Expression T_INCREMENT          { CALL(@$, exprPostIncrement()); }
  | T_INCREMENT Expression %prec UOPERATOR { CALL(@$, exprPreIncrement()); }
  | Expression T_DECREMENT          { CALL(@$, exprPostDecrement()); }
  | T_DECREMENT Expression %prec UOPERATOR { CALL(@$, exprPreDecrement()); }
  | UnaryOp Expression %prec UOPERATOR { CALL(@$, exprUnary(static_cast<TRELVO::kind_t>($1))); }
  | Expression T_LT Expression      { CALL(@$, exprBinary(TRELVO::LT)); }
  | Expression T_LEQ Expression     { CALL(@$, exprBinary(TRELVO::LE)); }
  | Expression T_EQ Expression      { CALL(@$, exprBinary(TRELVO::EQ)); }
  | Expression T_NEQ Expression     { CALL(@$, exprBinary(TRELVO::NEQ)); }
  | Expression T_GT Expression      { CALL(@$, exprBinary(TRELVO::GT)); }
  | Expression T_GEQ Expression     { CALL(@$, exprBinary(TRELVO::GE)); }
  | Expression T_PLUS Expression    { CALL(@$, exprBinary(TRELVO::PLUS)); }
  | Expression T_MINUS Expression   { CALL(@$, exprBinary(TRELVO::MINUS)); }
  | Expression T_MULT Expression    { CALL(@$, exprBinary(TRELVO::MULT)); }
  | Expression T_DIV Expression     { CALL(@$, exprBinary(TRELVO::DIV)); }
  | Expression T_MOD Expression     { CALL(@$, exprBinary(TRELVO::MOD)); }
  | Expression '&' Expression       { CALL(@$, exprBinary(TRELVO::BIT_AND)); }
  | Expression T_OR Expression      { CALL(@$, exprBinary(TRELVO::BIT_OR)); }
  | Expression T_XOR Expression     { CALL(@$, exprBinary(TRELVO::BIT_XOR)); }
  | Expression T_LSHIFT Expression  { CALL(@$, exprBinary(TRELVO::BIT_LSHIFT)); }
  | Expression T_RSHIFT Expression  { CALL(@$, exprBinary(TRELVO::BIT_RSHIFT)); }
  | Expression T_BOOL_AND Expression { CALL(@$, exprBinary(TRELVO::AND)); }
  | Expression T_BOOL_OR Expression { CALL(@$, exprBinary(TRELVO::OR)); }
  | Expression T_KW_AND Expression  { CALL(@$, exprBinary(TRELVO::AND)); }
  | Expression T_KW_OR Expression   { CALL(@$, exprBinary(TRELVO::OR)); }
  | Expression T_MIN Expression     { CALL(@$, exprBinary(TRELVO::MIN)); }
  | Expression T_MAX Expression     { CALL(@$, exprBinary(TRELVO::MAX)); }
  | Expression '?' Expression ':' Expression { CALL(@$, exprInlineIf()); }
  | Expression '.' T_ID             { CALL(@$, exprDot($3)); }
  | Expression '\''                 { CALL(@$, exprUnary(TRELVO::RATE)); }
  | T_DEADLOCK                      { CALL(@$, exprDeadlock()); }
  | Expression T_KW_IMPLY           { CALL(@1, exprUnary(TRELVO::NOT)); }
        Expression                  { CALL(@$, exprBinary(TRELVO::OR)); }
  | T_KW_NOT Expression             { CALL(@$, exprUnary(TRELVO::NOT)); }
  | Assignment
  ;

/* One shared action, so that the error alternative of a call stays reachable:
 * two separate actions at this point would make the parser commit to one of
 * them before it could see the error. */
CallBegin:
    %empty                          { CALL(span(@-1, @0), exprCallBegin($<string>-1)); }
  ;

Assignment:
    Expression AssignOp Expression %prec T_ASSIGNMENT {
        CALL(@$, exprAssignment(static_cast<TRELVO::kind_t>($2)));
    }
  ;

AssignOp:
    T_ASSIGNMENT                    { $$ = TRELVO::ASSIGN; }
  | T_ASSPLUS                       { $$ = TRELVO::ASSPLUS; }
  | T_ASSMINUS                      { $$ = TRELVO::ASSMINUS; }
  | T_ASSDIV                        { $$ = TRELVO::ASSDIV; }
  | T_ASSMOD                        { $$ = TRELVO::ASSMOD; }
  | T_ASSMULT                       { $$ = TRELVO::ASSMULT; }
  | T_ASSAND                        { $$ = TRELVO::ASSAND; }
  | T_ASSOR                         { $$ = TRELVO::ASSOR; }
  | T_ASSXOR                        { $$ = TRELVO::ASSXOR; }
  | T_ASSLSHIFT                     { $$ = TRELVO::ASSLSHIFT; }
  | T_ASSRSHIFT                     { $$ = TRELVO::ASSRSHIFT; }
  ;

UnaryOp:
    T_MINUS                         { $$ = TRELVO::MINUS; }
  | T_PLUS                          { $$ = TRELVO::PLUS; }
  | T_EXCLAM                        { $$ = TRELVO::NOT; }
  ;

ArgList:
    %empty                          { $$ = 0; }
  | Expression                      { CALL(@$, exprArg(0)); $$ = 1; }
  | ArgList ',' Expression          { CALL(@3, exprArg($1)); $$ = $1 + 1; }
  ;

/* Old syntax */

OldWholeModel:
    OldDeclaration Inst System
  ;

OldDeclaration:
    %empty
  | OldDeclaration OldVarDecl
  | OldDeclaration OldProcDecl
  ;

OldVarDecl:
    VariableDecl
  | T_OLDCONST                      { CALL(@1, typeName(TRELVO::PREFIX_CODE_CONST, "int", 0)); }
        OldConstDeclIdList ';'      { CALL(@$, declVarEnd()); }
  | T_OLDCONST error ';'
  ;

OldConstDeclIdList:
    OldConstDeclId                  { $$ = 1; }
  | OldConstDeclIdList ',' OldConstDeclId { $$ = $1 + 1; }
  ;

OldConstDeclId:
    T_ID ArrayDecl Initializer      { CALL(@$, declVar($1, $2, true)); }
  ;

OldProcDecl:
    T_PROCESS Id OldProcParams '{'  { CALL(span(@1, @4), procBegin($2, $3)); }
        OldProcBody '}'             { CALL(@$, procEnd()); }
  | T_PROCESS Id OldProcParams error '{' {
        REPORT("'{' expected");
        CALL(span(@1, @5), procBegin($2, $3));
    }
        OldProcBody '}'             { CALL(@$, procEnd()); }
  | T_PROCESS Id error '{' {
        REPORT("'(' or '{' expected");
        CALL(span(@1, @4), procBegin($2, 0));
    }
        OldProcBody '}'             { CALL(@$, procEnd()); }
  | T_PROCESS error '{' {
        REPORT("process identifiers expected");
        CALL(span(@1, @3), procBegin("_", 0));
    }
        OldProcBody '}'             { CALL(@$, procEnd()); }
  | T_PROCESS Id '{'                { CALL(span(@1, @3), procBegin($2, 0)); }
        OldProcBody '}'             { CALL(@$, procEnd()); }
  ;

OldProcParams:
    '(' ')'                         { $$ = 0; }
  | '(' OldProcParamList ')'        { $$ = $2; }
  | '(' error ')'                   { REPORT("parameters expected"); $$ = 0; }
  ;

OldProcParamList:
    OldProcParam                    { CALL(@$, declParameterEnd()); $$ = $1; }
  | OldProcConstParam               { CALL(@$, declParameterEnd()); $$ = $1; }
  | OldProcParamList ';' OldProcParam { CALL(@3, declParameterEnd()); $$ = $1 + $3; }
  | OldProcParamList ';' OldProcConstParam { CALL(@3, declParameterEnd()); $$ = $1 + $3; }
  ;

OldProcParam:
    Type T_ID ArrayDecl {
        CALL(@$, declParameter($2, $3 == 0, $3));
        $$ = 1;
    }
  | OldProcParam ',' T_ID ArrayDecl {
        CALL(span(@3, @4), declParameter($3, $4 == 0, $4));
        $$ = $1 + 1;
    }
  ;

OldProcConstParam:
    T_OLDCONST T_ID ArrayDecl {
        CALL(@$, typeName(TRELVO::PREFIX_CODE_CONST, "int", 0));
        CALL(@$, declParameter($2, false, $3));
        $$ = 1;
    }
  | OldProcConstParam ',' T_ID ArrayDecl {
        CALL(span(@3, @4), declParameter($3, false, $4));
        $$ = $1 + 1;
    }
  ;

OldProcBody:
    OldVarDeclList OldStates LocFlags Init OldTransitions
  ;

OldVarDeclList:
    %empty
  | OldVarDeclList OldVarDecl
  ;

OldStates:
    T_STATE OldStateDeclList ';'
  | error ';'
  ;

OldStateDeclList:
    OldStateDecl
  | OldStateDeclList ',' OldStateDecl
  ;

OldStateDecl:
    T_ID                            { CALL(@$, procState($1, false)); }
  | T_ID '{' OldInvariant '}'       { CALL(@$, procState($1, true)); }
  ;

OldInvariant:
    Expression
  | Expression error ','             { REPORT("invariant expression expected"); }
  | OldInvariant ',' Expression     { CALL(@$, exprBinary(TRELVO::AND)); }
  ;

OldTransitions:
    %empty
  | T_TRANS OldTransitionList ';'
  | T_TRANS OldTransitionList error ';' { REPORT("';' expected"); }
  | T_TRANS error ';'               { REPORT("edge declaration expected"); }
  ;

OldTransitionList:
    OldTransition
  | OldTransitionList ',' OldTransitionOpt
  ;

OldTransition:
    T_ID T_ARROW T_ID '{'           { CALL(span(@1, @4), procEdgeBegin($1, $3)); }
        OldGuard Sync Assign '}' {
        copyId(ctx.lastSource, $1);
        CALL(@$, procEdgeEnd($1, $3));
    }
  ;

OldTransitionOpt:
    T_ARROW T_ID '{'                { CALL(span(@1, @3), procEdgeBegin(ctx.lastSource, $2)); }
        OldGuard Sync Assign '}'    { CALL(@$, procEdgeEnd(ctx.lastSource, $2)); }
  | OldTransition
  ;

OldGuard:
    %empty
  | T_GUARD OldGuardList ';'        { CALL(@$, procGuard()); }
  | T_GUARD OldGuardList error ';' {
        REPORT("';' expected");
        CALL(@$, procGuard());
    }
  ;

OldGuardList:
    Expression
  | OldGuardList ',' Expression     { CALL(@$, exprBinary(TRELVO::AND)); }
  ;

/* Properties: one per line */

PropertyList:
    PropertyList2 Property
  ;

PropertyList2:
    %empty
  | PropertyList2 Property '\n'
  ;

Property:
    %empty
  | T_QUIT                          { CALL(@$, quit()); }
  | Quantifier Expression {
        CALL(@$, property(static_cast<TRELVO::kind_t>($1), @1.first_line));
    }
  | Expression T_LEADSTO Expression {
        CALL(@$, property(TRELVO::LEADSTO, @1.first_line));
    }
  ;

Quantifier:
    T_EF                            { $$ = TRELVO::EF; }
  | T_EG                            { $$ = TRELVO::EG; }
  | T_AF                            { $$ = TRELVO::AF; }
  | T_AG                            { $$ = TRELVO::AG; }
  ;

%%

namespace {

int trelvo_lex(TRELVO::ParserValue* value, TRELVO::ParserLocation* location,
               TRELVO::ParserContext& ctx) {
    if (ctx.startToken != 0) {
        int token = ctx.startToken;
        ctx.startToken = 0;
        *location = TRELVO::ParserLocation{1, 1, 1, 1};
        return token;
    }
    return TRELVO::scannerNextToken(value, location, ctx);
}

/* Syntax errors have their own report; nothing else is expected here. */
void trelvo_error(TRELVO::ParserLocation* location, TRELVO::ParserContext& ctx,
                  const char* message) {
    ctx.report(*location, message);
}

/* Token names as messages print them. */
const char* symbolName(yysymbol_kind_t symbol) {
    switch (symbol) {
        case YYSYMBOL_YYEOF:
            return "$end";
        case YYSYMBOL_YYUNDEF:
            return "$undefined";
        default:
            break;
    }
    const char* name = yysymbol_name(symbol);
    return std::strcmp(name, "'\\''") == 0 ? "'''" : name;
}

}  // namespace

/* "syntax error, unexpected X[, expecting A or B ...]", the list only when at
 * most four tokens would do. */
static int yyreport_syntax_error(const yypcontext_t* context, TRELVO::ParserContext& ctx) {
    ctx.syntaxError = *yypcontext_location(context);
    yysymbol_kind_t unexpected = yypcontext_token(context);
    try {
        std::string message = "syntax error";
        if (unexpected != YYSYMBOL_YYEMPTY) {
            message += ", unexpected ";
            message += symbolName(unexpected);
            yysymbol_kind_t expected[4];
            int count = yypcontext_expected_tokens(context, expected, 4);
            for (int i = 0; i < count; ++i) {
                message += i == 0 ? ", expecting " : " or ";
                message += symbolName(expected[i]);
            }
        }
        ctx.report(ctx.syntaxError, message.c_str());
    } catch (const std::bad_alloc&) {
        ctx.report(ctx.syntaxError, "syntax error; also virtual memory exhausted");
    }
    return 0;
}

namespace TRELVO {

int runParser(ParserContext& ctx) { return trelvo_parse(ctx); }

}  // namespace TRELVO
