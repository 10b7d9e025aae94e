#!/usr/bin/env bash
# scripts/check-state.sh passes on the tree, and in a scratch tree fails on each kind of unlisted
# process-wide state planted there (naming the file and line), passes on what is not such state
# (constants, locals, thread_local, instance members, text in comments and strings) and on a listed
# object, and fails on a list entry that is no longer found.
set -uo pipefail
root=$(cd "${1:-$(dirname "$0")/../..}" && pwd)
script="$root/scripts/check-state.sh"
failures=0

if ! out=$(bash "$script" "$root" 2>&1); then
  echo "FAIL: the tree itself does not pass:"; echo "$out"; failures=$((failures + 1))
fi

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/model" "$scratch/scripts"
# One listed object, present in every run below.
printf '%s\n' 'namespace {' 'int g_listed = 0;' '}' >"$scratch/model/listed.cpp"
printf '%s\n' '# planted' 'model/listed.cpp:g_listed  a listed object' >"$scratch/scripts/process-wide.txt"

# file | text planted (\n: a new line) | expected (fail/pass) | name the report gives | what
cases=(
  'model/planted.cpp|int g_count = 0;|fail|g_count|a namespace-scope variable'
  'model/planted.cpp|namespace {\nstd::string cache;\n}|fail|cache|a variable of an anonymous namespace'
  'model/planted.cpp|namespace a::b {\nstatic int counter;\n}|fail|counter|a static variable in a named namespace'
  'model/planted.cpp|std::atomic<uint32_t> g_next{1};|fail|g_next|a brace-initialised atomic'
  'model/planted.cpp|const char* g_name = "x";|fail|g_name|a pointer to const can be pointed elsewhere'
  'model/planted.cpp|Widget* const g_widget = new Widget;|fail|g_widget|a const pointer to a mutable object'
  'model/planted.cpp|void (*g_hook)(int) = nullptr;|fail|g_hook|a function pointer'
  'model/planted.cpp|Q_DECLARE_LOGGING_CATEGORY(x)\nstd::map<int, int> g_table;|fail|g_table|after a macro without a semicolon'
  'model/planted.cpp|std::function<void()>& Hook() {\n    static std::function<void()> hook;\n    return hook;\n}|fail|Hook::hook|a function-local static'
  'model/planted.cpp|CFoo::CFoo() : m_a{1}, m_b(2) {\n    static int calls;\n}|fail|CFoo::CFoo::calls|a local static after a member initializer list'
  'model/planted.h|class CFoo {\npublic:\n    static void SetHook(int hook);\n};|fail|CFoo::SetHook|a static setter'
  'model/planted.h|class CFoo : public QObject {\n    Q_OBJECT\npublic:\n    static CFoo& GetInstance() { static CFoo foo; return foo; }\n};|fail|CFoo::GetInstance|a static instance getter'
  'model/planted.h|struct CFoo {\n    static inline int s_count = 0;\n};|fail|CFoo::s_count|a static data member'
  'model/planted.h|class A {\n    class B {\n        static bool s_on;\n    };\n};|fail|A::B::s_on|a static data member of a nested class'
  'panels/ui/planted.cpp|QWidget* g_window = nullptr;|fail|g_window|a ui/ folder is read too'
  'panels/ui/planted.cpp|Q_GLOBAL_STATIC(QMutex, fontMutex)\nint Count() { return 1; }|fail|fontMutex|a Q_GLOBAL_STATIC'
  'model/planted.cpp|constexpr int kMax = 3;\nconst std::string kName = "x";\nstatic const char* const kNames[] = {"a", "b"};|pass|-|constants'
  'model/planted.cpp|int Next() {\n    static const int step = 3;\n    static constexpr int kTop = 9;\n    return step;\n}|pass|-|const function-local statics'
  'model/planted.cpp|int Sum(int a, int b) {\n    int total = a + b;\n    for (int i = 0; i < 2; ++i) total += i;\n    return total;\n}|pass|-|locals'
  'model/planted.cpp|thread_local int t_depth = 0;\nint Depth() { static thread_local int d; return d; }|pass|-|thread_local'
  'model/planted.h|class CFoo {\n    static constexpr int kMax = 3;\n    static int Count();\n    static CFoo Make(int n);\n    void SetHook(int hook);\n    int m_x = 0;\n};|pass|-|constants, static functions and instance members of a class'
  'model/planted.cpp|extern int g_elsewhere;\nint CFoo::s_defined = 0;|pass|-|a declaration and an out-of-line member definition'
  'model/planted.cpp|// int g_commented = 0;\n/* static int g_block;\n int g_more; */\nconstexpr const char* kText = "{ int g_quoted; ";|pass|-|comments and strings'
  'model/planted.cpp|enum class Mode { kOne, kTwo };\nstruct Point { int x; int y; };\nusing Table = std::map<int, int>;|pass|-|types'
  'tests/planted.cpp|int g_count = 0;|pass|-|tests/ is not read'
  'model/planted.cpp|int g_listed = 1;|fail|g_listed|a listed name in another file'
)
for entry in "${cases[@]}"; do
  IFS='|' read -r file text expected name what <<<"$entry"
  mkdir -p "$scratch/$(dirname "$file")"
  printf '%b\n' "$text" >"$scratch/$file"
  if out=$(bash "$script" "$scratch" 2>&1); then got=pass; else got=fail; fi
  if [[ $got != "$expected" ]]; then
    echo "FAIL: $what ($file): expected $expected, got $got"; echo "$out"
    failures=$((failures + 1))
  elif [[ $got == fail && $out != *"$file:"[0-9]*": $name: "* ]]; then
    echo "FAIL: $what: the report does not name $file and $name"; echo "$out"
    failures=$((failures + 1))
  fi
  rm -f "$scratch/$file"
done

# A listed name that is gone fails, naming the entry.
rm "$scratch/model/listed.cpp"
if out=$(bash "$script" "$scratch" 2>&1) || [[ $out != *"model/listed.cpp:g_listed is listed but no longer found"* ]]; then
  echo "FAIL: a stale list entry passes or is not named"; echo "$out"
  failures=$((failures + 1))
fi

if ((failures)); then
  echo "$failures case(s) failed"; exit 1
fi
echo "check-state: all ${#cases[@]} planted cases and the tree behave"
