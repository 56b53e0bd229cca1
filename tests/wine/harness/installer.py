"""The installer's window as a WineBox sees it: its class, its controls by
name, and the step from the licence page to the installation page.

Shared by the end-to-end tests (tests/wine/common.py), the demo
(demo/run_demo.py) and the Wine timing (bench/wine_install.py).

Python 3 standard library only.
"""

from __future__ import annotations

import json
import time
from typing import Callable

from winebox import WineBox, WineTimeout

__all__ = ["INSTALLER_CLASS", "CONTENT", "ACCEPT", "REJECT", "PANEL", "CANVAS", "PROGRESS", "LABEL_PROGRESS",
           "BROWSE", "PATH", "LABEL_FOLDER", "installer_controls", "window_controls", "wait_for",
           "accept_licence"]

# Class name of the installer's window (registered by the Windows layer).
INSTALLER_CLASS = "ZipSetupInstallerWindow"

# Control names of the installer window, as the product calls them.
CONTENT, ACCEPT, REJECT, PANEL, CANVAS = "编辑框显示内容", "按钮接受", "按钮拒绝", "图片框选择目录", "画板版权图片"
PROGRESS, LABEL_PROGRESS, BROWSE, PATH, LABEL_FOLDER = "进度条1", "标签2", "按钮浏览", "编辑框路径", "标签1"


def installer_controls(window: dict) -> dict:
    """The installer window's controls by name, told apart by kind and place:
    the content box is the window's multi-line edit box, the accept button the
    left one of its two buttons, the panel the child holding the path box, the
    cover canvas its other shown child; inside the panel the labels go by
    their top."""
    kids = window.get("children", [])
    edits = [c for c in kids if c["class"].lower() == "edit"]
    buttons = sorted([c for c in kids if c["class"].lower() == "button"], key=lambda c: c["rect"]["left"])
    panels = [c for c in kids if any(g["class"].lower() == "edit" for g in c.get("children", []))]
    others = [c for c in kids if c not in edits and c not in buttons and c not in panels]
    canvases = [c for c in others if c["style_visible"]]
    if len(edits) != 1 or len(buttons) != 2 or len(panels) != 1 or len(canvases) != 1:
        raise AssertionError("unexpected controls of the installer window: %s" % json.dumps(
            [(c["class"], c["text"], c["rect"]) for c in kids], ensure_ascii=False))
    panel = panels[0]
    inner = panel.get("children", [])
    by_class = {}
    for c in inner:
        by_class.setdefault(c["class"].lower(), []).append(c)
    labels = sorted([c for c in inner if c["class"].lower() not in ("edit", "button", "msctls_progress32")],
                    key=lambda c: c["rect"]["top"])
    if (len(labels) != 2 or len(by_class.get("edit", [])) != 1 or len(by_class.get("button", [])) != 1
            or len(by_class.get("msctls_progress32", [])) != 1):
        raise AssertionError("unexpected controls of the directory panel: %s" % json.dumps(
            [(c["class"], c["text"], c["rect"]) for c in inner], ensure_ascii=False))
    return {
        CONTENT: edits[0], ACCEPT: buttons[0], REJECT: buttons[1], PANEL: panel, CANVAS: canvases[0],
        PROGRESS: by_class["msctls_progress32"][0], PATH: by_class["edit"][0], BROWSE: by_class["button"][0],
        LABEL_FOLDER: labels[0], LABEL_PROGRESS: labels[1],
    }


def window_controls(box: WineBox, window: dict) -> dict:
    """installer_controls of the window as it is now."""
    return installer_controls(box.window(window["hwnd"]))


def wait_for(what: str, probe: Callable[[], object], timeout: float = 30, interval: float = 0.3):
    """Polls probe() until it gives a true value, which it returns; WineTimeout
    after timeout seconds."""
    deadline = time.monotonic() + timeout
    while True:
        value = probe()
        if value:
            return value
        if time.monotonic() > deadline:
            raise WineTimeout("timed out waiting for %s" % what)
        time.sleep(interval)


def accept_licence(box: WineBox, window: dict, timeout: float = 30) -> dict:
    """Clicks "接 受" and waits for the installation page; its controls."""
    c = window_controls(box, window)
    box.click(c[ACCEPT]["hwnd"])
    return wait_for("the installation page", lambda: (
        lambda cc: cc if cc[ACCEPT]["text"] == "安 装" and cc[PANEL]["visible"] else None)(
        window_controls(box, window)), timeout)
