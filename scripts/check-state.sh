#!/usr/bin/env bash
# Checks that the engine and its Qt user interface keep no process-wide state beyond the objects
# listed in scripts/process-wide.txt. A new seam is a member of an instance-level hook struct of the
# object that needs it, not a new process-wide slot (CONTRIBUTING, "One composition root").
#
# Read: every .h and .cpp of the engine folders (the layers of check-layers.sh) and their ui/
# sub-folders; tests/, bench/, fuzz/ and tools/ are not read. Found, each named as the list names it:
#   - a mutable variable at namespace scope, whatever its name or linkage (`static`, anonymous
#     namespace, `g_` or plain): `path:name`;
#   - a mutable static data member: `path:Class::name` (where the class declares it; its
#     out-of-line definition is not counted again);
#   - a mutable function-local static: `path:Function::name` (Function as it is spelt where its
#     body starts, `kepDataKeeper::GetInstance`); this is how the "made on first use" objects keep
#     their one instance, so each of them is listed like any other slot;
#   - a Q_GLOBAL_STATIC(Type, name): `path:name`;
#   - a static member function named Set... or GetInstance: `path:Class::SetX`. A static setter is
#     a process-wide slot with a function in front of it; GetInstance is the door to one.
# Not counted:
#   - const and constexpr objects (tables, names, constants): nothing can change them. A pointer
#     counts as const only when it and what it points at are (`const char* const kNames[]`):
#     `const char* g_x` can be pointed elsewhere and `Pool* const g_pool` changes its pool.
#   - thread_local objects: each thread has its own, no thread sees another's, and the tree uses
#     them for scratch pools and recursion guards, not for seams.
#   - extern declarations (the definition is counted) and out-of-line definitions of static
#     members (the declaration in the class is counted).
#   - file-local (static) free functions named Set...: the state they write is counted itself.
# The reading is lexical, not a compiler's: an object made with (...) at namespace scope reads as a
# function declaration unless its name starts with g_ or s_ (make such objects with {...}), and
# of `int a = 0, b = 0;` only the first name is taken.
# The list has one entry a line, `path:name  why`; `#` starts a comment. Every name found must be
# listed, and every listed name must still be found, so the list stays true as code moves.
# Usage: scripts/check-state.sh [root] [list]   (root defaults to the repository this script is in,
# the list to <root>/scripts/process-wide.txt). Prints each unlisted name as file:line and each stale
# entry, and exits with 1 when there is one.
set -euo pipefail
root=${1:-$(cd "$(dirname "$0")/.." && pwd)}
root=$(cd "$root" && pwd)
list=${2:-$root/scripts/process-wide.txt}
[[ -f $list ]] || { echo "check-state: no list $list" >&2; exit 2; }

cd "$root"
folders=()
for dir in platform codec model geometry swf decompiler tween timeline text import render editor library app export canvas panels startup; do
  [[ -d $dir ]] && folders+=("$dir")
done
((${#folders[@]})) || { echo "check-state: no engine folder under $root" >&2; exit 2; }

mapfile -d '' files < <(find "${folders[@]}" -type f \( -name '*.h' -o -name '*.cpp' \) -print0 | sort -zu)

# path<TAB>line<TAB>name<TAB>what, one per process-wide object found.
found=$(awk '
  function trim(s) { gsub(/^[[:space:]]+|[[:space:]]+$/, "", s); return s }
  # The text with nested <...> and [...] taken out, so that commas and names inside do not count.
  function flat(s,    t) {
    t = ""
    while (t != s) { t = s; gsub(/<[^<>]*>/, "", s); gsub(/\[[^][]*\]/, "", s) }
    return s
  }
  # The text before the first = that is not inside (), <> or {} and not part of ==, <=, >=, !=.
  function before_init(s,    i, c, d, n) {
    d = 0; n = length(s)
    for (i = 1; i <= n; ++i) {
      c = substr(s, i, 1)
      if (c == "(" || c == "<" || c == "{") ++d
      else if (c == ")" || c == ">" || c == "}") --d
      else if (c == "=" && d <= 0 && substr(s, i + 1, 1) != "=" && substr(s, i - 1, 1) !~ /[=!<>]/) return substr(s, 1, i - 1)
    }
    return s
  }
  function emit(name, what) { printf "%s\t%d\t%s\t%s\n", FILENAME, stmt_line, name, what }
  # Leading attributes, access labels and macros without a semicolon (Q_OBJECT, Q_DISABLE_COPY(X)).
  function strip_lead(s,    t) {
    t = ""
    while (t != s) {
      t = s
      sub(/^[[:space:]]*\[\[[^]]*\]\][[:space:]]*/, "", s)
      sub(/^[[:space:]]*(public|protected|private)[[:space:]]*(Q_SLOTS|slots|Q_SIGNALS|signals)?[[:space:]]*:[^:]/, " ", s)
      sub(/^[[:space:]]*(Q_SLOTS|slots|Q_SIGNALS|signals)[[:space:]]*:[^:]/, " ", s)
      sub(/^[[:space:]]*[A-Z][A-Z0-9_]*[[:space:]]*\([^()]*\)[[:space:]]*/, " ", s)
      sub(/^[[:space:]]*[A-Z][A-Z0-9_]*[[:space:]]+/, " ", s)
      sub(/^[[:space:]]*(case[^:]*|default)[[:space:]]*:[^:]/, " ", s)
    }
    return trim(s)
  }
  # A variable declaration: "mutable", "const", "skip" (not a variable), with its name in vname.
  # in_body: inside a function, where a name with (...) is an object, not a function.
  function variable(s, in_body,    lhs, f, n, type, tail, head) {
    vname = ""
    if (s ~ /(^|[^[:alnum:]_])(thread_local|constexpr|consteval|typedef|using|friend|extern|template|static_assert|operator)([^[:alnum:]_]|$)/) return "skip"
    if (s ~ /^(class|struct|union|enum|namespace|return|if|for|while|switch|do|else|goto|throw|delete|co_return)([^[:alnum:]_]|$)/) return "skip"
    lhs = trim(before_init(s))
    # A pointer to function, void (*g_x)(int): its first ( holds the name.
    if (match(lhs, /^[^(]*\([[:space:]]*\*[[:space:]]*(const[[:space:]]+)?[A-Za-z_][A-Za-z0-9_]*[[:space:]]*(\[[^]]*\])?[[:space:]]*\)[[:space:]]*\(/)) {
      f = substr(lhs, 1, RLENGTH - 1); sub(/^[^(]*\(/, "", f); sub(/\[.*$/, "", f); sub(/\)[[:space:]]*$/, "", f)
      gsub(/[*[:space:]]/, " ", f); f = trim(f)
      if (f ~ /^const[[:space:]]/) { vname = trim(substr(f, 7)); return "const" }
      vname = f; return "mutable"
    }
    f = flat(lhs)
    if (in_body) sub(/[[:space:]]*[({].*$/, "", f)
    else if (f ~ /[({]/) {
      # A function, unless its name says it is an object made with (...) (g_x(1), s_x(1)).
      n = f; sub(/[[:space:]]*\(.*$/, "", n)
      if (n !~ /(^|[^A-Za-z0-9_])[gs]_[A-Za-z0-9_]*$/) return "skip"
      f = n
    }
    sub(/[[:space:]]*\{.*$/, "", f)
    f = trim(f)
    if (!match(f, /[A-Za-z_][A-Za-z0-9_:]*$/)) return "skip"
    vname = substr(f, RSTART); type = trim(substr(f, 1, RSTART - 1))
    if (type == "" || type ~ /[^A-Za-z0-9_:*&[:space:]]/ || vname ~ /::/ && !in_body) return "skip"
    if (vname ~ /^(const|volatile|override|final|noexcept|default|delete)$/) return "skip"
    # const T x and T const x are const; a pointer only when it and what it points at are:
    # const T* const x. const T* x can be pointed elsewhere, T* const x changes what it points at.
    if (type !~ /\*/) return type ~ /(^|[^A-Za-z0-9_])const([^A-Za-z0-9_]|$)/ ? "const" : "mutable"
    tail = type; sub(/^.*\*/, "", tail); head = type; sub(/\*.*$/, "", head)
    if (tail ~ /(^|[^A-Za-z0-9_])const([^A-Za-z0-9_]|$)/ && head ~ /(^|[^A-Za-z0-9_])const([^A-Za-z0-9_]|$)/) return "const"
    return "mutable"
  }
  function in_scope_of(k,    i) { for (i = depth; i >= 1; --i) if (kind[i] != "n") return kind[i] == k; return k == "n" }
  function body_name(s,    t) {
    t = flat(s); sub(/\(.*$/, "", t); t = trim(t)
    if (match(t, /[~A-Za-z_][A-Za-z0-9_:~]*$/)) t = substr(t, RSTART); else t = "?"
    if (t !~ /::/ && cls[depth] != "") t = cls[depth] "::" t
    return t
  }
  # The text before the first : that is not half of a ::.
  function before_colon(s,    i, n) {
    n = length(s)
    for (i = 1; i <= n; ++i)
      if (substr(s, i, 1) == ":") {
        if (substr(s, i + 1, 1) == ":") ++i
        else return substr(s, 1, i - 1)
      }
    return s
  }
  function class_name(s,    t, n, tok) {
    t = s; sub(/^.*(class|struct|union)[[:space:]]+/, "", t); t = flat(t)
    t = before_colon(t)
    gsub(/[[:space:]]+(final|PL_[A-Z_]+)/, "", t)
    n = split(trim(t), tok, /[[:space:]]+/)
    return n ? tok[n] : "?"
  }
  # A statement that ends at ; or { in the scope on top of the stack.
  function statement(s, at_brace,    top, t, r, name, args, n, parts) {
    top = "n"
    for (t = depth; t >= 1; --t) if (kind[t] != "n") { top = kind[t]; break }
    # Qt'"'"'s process-wide objects made on first use: Q_GLOBAL_STATIC(Type, name[, args]).
    while (match(s, /Q_GLOBAL_STATIC(_WITH_ARGS)?[[:space:]]*\([^()]*\)/)) {
      args = substr(s, RSTART, RLENGTH); s = substr(s, RSTART + RLENGTH)
      sub(/^[^(]*\(/, "", args); sub(/\)$/, "", args); args = flat(args); n = split(args, parts, ",")
      if (n >= 2 && top == "n") emit(trim(parts[2]), "a Q_GLOBAL_STATIC")
    }
    s = strip_lead(s)
    if (s == "") return
    if (top == "n") {
      if (s ~ /(^|[^A-Za-z0-9_])static[[:space:]]/) sub(/(^|[^A-Za-z0-9_])static[[:space:]]+/, " ", s)
      sub(/^[[:space:]]*(inline|constinit|mutable)[[:space:]]+/, "", s)
      r = variable(trim(s), 0)
      if (r == "mutable") emit(vname, "a namespace-scope mutable variable")
    } else if (top == "c") {
      if (s !~ /(^|[^A-Za-z0-9_])static[[:space:]]/) return
      sub(/^.*(^|[^A-Za-z0-9_])static[[:space:]]+/, "", s)
      if (s ~ /\(/ && s !~ /\([[:space:]]*\*/) {
        name = flat(s); sub(/[[:space:]]*\(.*$/, "", name)
        if (match(name, /[A-Za-z_][A-Za-z0-9_]*$/)) name = substr(name, RSTART); else return
        if (name ~ /^Set[A-Z0-9_]/ || name == "GetInstance") emit(cls[depth] "::" name, "a static " (name == "GetInstance" ? "instance getter" : "setter"))
        return
      }
      sub(/^(inline|constinit|mutable)[[:space:]]+/, "", s)
      r = variable(s, 0)
      if (r == "mutable") emit(cls[depth] "::" vname, "a mutable static data member")
    } else if (top == "f") {
      if (s !~ /^static[[:space:]]/) return
      s = substr(s, 8); sub(/^[[:space:]]*(inline|constinit|mutable)[[:space:]]+/, "", s)
      r = variable(trim(s), 1)
      if (r == "mutable") emit(fn[depth] "::" vname, "a mutable function-local static")
    }
  }
  function open_brace(    s, top, k, name) {
    s = stmt; top = "n"
    for (k = depth; k >= 1; --k) if (kind[k] != "n") { top = kind[k]; break }
    k = "f"; name = fn[depth]
    if (skip) k = "i"
    else if (top == "n" || top == "c") {
      if (top == "n" && s ~ /(^|[^A-Za-z0-9_])namespace([^A-Za-z0-9_]|$)/ || s ~ /(^|[^A-Za-z0-9_])extern[[:space:]]*""[[:space:]]*$/) k = "n"
      else if (s ~ /(^|[^A-Za-z0-9_])enum([^A-Za-z0-9_]|$)/ && s !~ /\(/) k = "e"
      else if (s ~ /(^|[^A-Za-z0-9_])(class|struct|union)([^A-Za-z0-9_]|$)/ && s !~ /[(=]/) k = "c"
      else if (before_init(s) != s || s !~ /\(/) { statement(s, 1); k = "i" }
      else { statement(s, 1); k = "f"; name = body_name(strip_lead(s)) }
    } else if (top == "f") {
      if (s ~ /(^|[^A-Za-z0-9_])(class|struct|union)([^A-Za-z0-9_]|$)/ && s !~ /[(=]/) k = "c"
      else statement(s, 1)
    } else k = top
    ++depth; kind[depth] = k; fn[depth] = name; saved[depth] = s
    cls[depth] = (k == "c") ? (cls[depth - 1] == "" ? "" : cls[depth - 1] "::") class_name(s) : cls[depth - 1]
    if (k == "n") cls[depth] = ""
    stmt = ""; stmt_line = FNR
  }
  function close_brace(    k, s) {
    if (depth < 1) return
    k = kind[depth]; s = saved[depth]; --depth
    stmt = ""; stmt_line = FNR
    if (in_scope_of("n") || in_scope_of("c")) {
      if (k == "i") skip = 1
      # A brace of a constructor'"'"'s member initializer list (C::C() : m_x{1} {): the body follows.
      else if (k == "f" && before_colon(s) != s && s ~ /\).*:/ && s ~ /[A-Za-z0-9_>][[:space:]]*$/ &&
               s !~ /(\)|[^A-Za-z0-9_](const|noexcept|override|final|try))[[:space:]]*$/) stmt = s " {} "
    }
  }
  FNR == 1 { depth = 0; incomment = 0; pp = 0; stmt = ""; skip = 0; stmt_line = 1; delete kind; delete fn; delete cls; delete saved; cls[0] = ""; fn[0] = "" }
  {
    line = $0
    if (pp) { pp = (line ~ /\\$/); next }
    if (!incomment && line ~ /^[[:space:]]*#/) { pp = (line ~ /\\$/); next }
    # Comments, strings and character literals out.
    out = ""; n = length(line); i = 1
    while (i <= n) {
      c = substr(line, i, 1)
      if (incomment) {
        if (c == "*" && substr(line, i + 1, 1) == "/") { incomment = 0; i += 2; out = out " " } else ++i
        continue
      }
      if (c == "/" && substr(line, i + 1, 1) == "/") break
      if (c == "/" && substr(line, i + 1, 1) == "*") { incomment = 1; i += 2; continue }
      if (c == "\"" || c == "'"'"'" && (substr(line, i - 1, 1) !~ /[0-9A-Fa-f]/ || substr(line, i + 1, 1) !~ /[0-9A-Fa-f]/)) {
        q = c; ++i
        while (i <= n && substr(line, i, 1) != q) i += (substr(line, i, 1) == "\\") ? 2 : 1
        ++i; out = out q q; continue
      }
      out = out c; ++i
    }
    n = length(out)
    for (i = 1; i <= n; ++i) {
      c = substr(out, i, 1)
      if (c == "{") open_brace()
      else if (c == "}") close_brace()
      else if (c == ";") {
        if (skip) skip = 0
        else if (!in_scope_of("i") && !in_scope_of("e")) statement(stmt, 0)
        stmt = ""; stmt_line = FNR
      } else {
        if (stmt ~ /^[[:space:]]*$/ && c !~ /[[:space:]]/) stmt_line = FNR
        stmt = stmt c
      }
    }
    stmt = stmt " "
  }' "${files[@]}")

status=0
awk -F'\t' -v list="$list" '
  BEGIN {
    while ((getline raw < list) > 0) {
      ++ln; sub(/#.*/, "", raw); if (raw ~ /^[[:space:]]*$/) continue
      split(raw, f, /[[:space:]]+/); if (f[1] == "") split(substr(raw, match(raw, /[^[:space:]]/)), f, /[[:space:]]+/)
      if (f[1] !~ /^[^:]+:.+$/) { printf "%s:%d: not a path:name entry: %s\n", list, ln, raw; bad = 1; continue }
      entry[f[1]] = ln
    }
  }
  { key = $1 ":" $3; seen[key] = 1; if (!(key in entry)) { printf "%s:%s: %s: %s not on the list of process-wide objects\n", $1, $2, $3, $4; bad = 1 } }
  END {
    for (key in entry) if (!(key in seen)) { printf "%s:%d: %s is listed but no longer found\n", list, entry[key], key; bad = 1 }
    exit bad
  }' <<<"$found" || status=1
if ((status)); then
  echo "check-state: a process-wide object must be on $(basename "$list") with its reason, or be moved into the object that uses it" >&2
fi
exit $status
