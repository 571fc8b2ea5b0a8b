"""A small C and C++ scanner shared by the tree's checks, not a parser:
comments, strings and preprocessor lines are blanked, then every brace block
at namespace or class level whose head ends in a parameter list (with
qualifiers, a trailing return type or a constructor's initializers) is a
function; blocks inside it belong to it.
"""
import re


def blank(text):
    """The text with comments, string and character literals and
    preprocessor lines replaced by spaces, newlines kept."""
    out = []
    i, n = 0, len(text)
    line_start = True
    while i < n:
        c = text[i]
        if line_start and c in " \t":
            out.append(c)
            i += 1
            continue
        if line_start and c == "#":
            # A preprocessor line, with its continuations.
            while i < n and text[i] != "\n":
                if text[i] == "\\" and i + 1 < n and text[i + 1] == "\n":
                    out.append(" \n")
                    i += 2
                    continue
                out.append(" ")
                i += 1
            continue
        line_start = False
        if text.startswith("//", i):
            while i < n and text[i] != "\n":
                out.append(" ")
                i += 1
            continue
        if text.startswith("/*", i):
            end = text.find("*/", i + 2)
            end = n if end < 0 else end + 2
            out.append("".join("\n" if ch == "\n" else " " for ch in text[i:end]))
            i = end
            continue
        raw = re.match(r'R"([^(\s]*)\(', text[i:i + 20])
        if raw and (i == 0 or not (text[i - 1].isalnum() or text[i - 1] == "_")):
            end = text.find(")" + raw.group(1) + '"', i)
            end = n if end < 0 else end + len(raw.group(1)) + 2
            out.append('"' + "".join("\n" if ch == "\n" else " " for ch in text[i + 1:end - 1]) + '"')
            i = end
            continue
        if c == '"' or (c == "'" and not (i > 0 and text[i - 1].isalnum())):
            # A literal (a digit separator such as 1'000 is not one).
            j = i + 1
            while j < n and text[j] != c and text[j] != "\n":
                j += 2 if text[j] == "\\" else 1
            out.append(c + " " * (min(j, n) - i - 1) + (c if j < n else ""))
            i = j + 1
            continue
        if c == "\n":
            line_start = True
        out.append(c)
        i += 1
    return "".join(out)


CONTAINER = re.compile(r"\b(namespace|class|struct|union|enum)\b|\bextern\s*\"")
# A parameter list's end, then qualifiers, a trailing return type or
# a constructor's initializers.
FUNCTION_HEAD = re.compile(
    r"\)\s*(const|volatile|noexcept(\s*\([^)]*\))?|override|final|mutable|&&?|\s)*"
    r"(->[^{;]*)?(:[^;{}]*)?$", re.S)


def without_template_heads(flat):
    """A block's head without its leading template parameter lists, whose
    `class`, `typename` and default values say nothing of the block."""
    while True:
        m = re.match(r"\s*template\s*<", flat)
        if not m:
            return flat
        depth, k = 1, m.end()
        while k < len(flat) and depth:
            depth += {"<": 1, ">": -1}.get(flat[k], 0)
            k += 1
        flat = flat[k:].lstrip()


def function_spans(code):
    """(name, offset of its name, offset of its opening brace, offset of its
    closing brace) of every function body of blanked code."""
    found = []
    head_start = 0
    depth_stack = []  # kinds of the open blocks: "container" or "other"
    i, n = 0, len(code)
    while i < n:
        c = code[i]
        if c in ";}":
            if c == "}" and depth_stack:
                depth_stack.pop()
            head_start = i + 1
        elif c == "{":
            head = code[head_start:i]
            flat = without_template_heads(" ".join(head.split()))
            init = re.search(r"\)\s*:\s*[^;{}]*[\w>]\s*$", flat)
            if init and "(" in flat and not CONTAINER.match(flat.strip()):
                # A member initialised with braces in a constructor's
                # initializer list: skip it and read on.
                i = match_brace(code, i) + 1
                continue
            if "(" in flat and "=" not in flat.split("(")[0] and not CONTAINER.search(flat.split("(")[0]) \
                    and FUNCTION_HEAD.search(flat):
                end = match_brace(code, i)
                first = head_start + len(head) - len(head.lstrip())
                name = re.findall(r"([~\w:]+(?:<[^()]*>)?|operator\s*[^\s(]+)\s*\(", flat)
                found.append((name[0] if name else "?", name_offset(code, first, i), i, end))
                i = end + 1
                head_start = i
                continue
            if CONTAINER.search(flat) or flat == "":
                depth_stack.append("container")
                head_start = i + 1
            else:
                # An initializer or other block: nothing inside is a function.
                i = match_brace(code, i) + 1
                continue
        i += 1
    return found


def name_offset(code, start, brace):
    """Where the function's name begins: the line of the identifier before
    the parameter list, not that of a template head or return type."""
    seg = code[start:brace]
    depth = 0
    for k, ch in enumerate(seg):
        if ch == "<":
            depth += 1
        elif ch == ">" and depth:
            depth -= 1
        elif ch == "(" and depth == 0:
            m = re.search(r"[~\w:]+\s*$", seg[:k])
            return start + (m.start() if m else k)
    return start


def match_brace(code, i):
    depth = 0
    for j in range(i, len(code)):
        if code[j] == "{":
            depth += 1
        elif code[j] == "}":
            depth -= 1
            if depth == 0:
                return j
    return len(code) - 1


def functions(text):
    """(name, first line, last line) of every function body in the text."""
    code = blank(text)
    return [(name, code.count("\n", 0, at) + 1, code.count("\n", 0, end) + 1)
            for name, at, _, end in function_spans(code)]


def line_of(code, offset):
    return code.count("\n", 0, offset) + 1
