"""Reads package/package_fields.def, the one declaration of the setup
package's fields, for the Python that needs them (gen-gbk-texts.py, the Wine
tests). Each row is a call of string literals, identifiers and nullptr."""

from __future__ import annotations

import ast
import re
from pathlib import Path
from typing import NamedTuple, Optional

DEF_FILE = Path(__file__).resolve().parent.parent / "package" / "package_fields.def"

ROW_START = re.compile(r"^(ZIPSETUP_PACKAGE_FIELD|ZIPSETUP_FIELD_OPTION)\(", re.M)
ARGUMENT = re.compile(r'\s*("(?:[^"\\]|\\.)*"|[A-Za-z_][A-Za-z_0-9]*)\s*([,)])', re.S)


class Field(NamedTuple):
    id: str
    tag: str
    kind: str  # Text, Bytes or Flag
    written: str  # Always or WhenSet
    member: str
    inspect_key: str
    default_text: Optional[str]
    off_word: Optional[str]  # a Flag's two words
    on_word: Optional[str]
    option: Optional[str]  # the packer's option and project-file key


def _arguments(text: str, at: int) -> list:
    """The arguments of the call whose "(" ends at `at`, up to its ")"."""
    values = []
    while True:
        match = ARGUMENT.match(text, at)
        if not match:
            raise ValueError("%s: cannot read the row near: %s" % (DEF_FILE, text[at:at + 60]))
        token = match.group(1)
        values.append(ast.literal_eval(token) if token.startswith('"') else None if token == "nullptr" else token)
        at = match.end()
        if match.group(2) == ")":
            return values


def read_fields(path: Path = DEF_FILE) -> list[Field]:
    """The fields in package order, each with its option's key (or None)."""
    text = "\n".join(line for line in path.read_text(encoding="utf-8").splitlines()
                     if not line.lstrip().startswith("//"))
    fields: list[Field] = []
    options: dict[str, str] = {}
    for row in ROW_START.finditer(text):
        values = _arguments(text, row.end())
        if row.group(1) == "ZIPSETUP_PACKAGE_FIELD":
            fields.append(Field(*values, option=None))
        else:
            options[values[0]] = values[1]
    return [f._replace(option=options.get(f.id)) for f in fields]
