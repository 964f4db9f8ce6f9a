#!/usr/bin/python3
"""Asks a window to close the way a window manager does: a WM_DELETE_WINDOW
client message. (Destroying the window instead would pull it from under the
program, which is not what a user's close does.)

usage: window_test_helper.py close WINDOW_ID   (DISPLAY names the X server)
"""
import sys

from Xlib import X, display, protocol


def close(window_id):
    d = display.Display()
    w = d.create_resource_object("window", window_id)
    wm_protocols = d.intern_atom("WM_PROTOCOLS")
    wm_delete = d.intern_atom("WM_DELETE_WINDOW")
    supported = w.get_wm_protocols() or []
    if wm_delete not in supported:
        sys.exit("window 0x%x does not take WM_DELETE_WINDOW" % window_id)
    event = protocol.event.ClientMessage(
        window=w, client_type=wm_protocols, data=(32, [wm_delete, X.CurrentTime, 0, 0, 0]))
    w.send_event(event, event_mask=X.NoEventMask)
    d.sync()


def main():
    if len(sys.argv) != 3 or sys.argv[1] != "close":
        sys.exit(__doc__)
    close(int(sys.argv[2], 0))


if __name__ == "__main__":
    main()
