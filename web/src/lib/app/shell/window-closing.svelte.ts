/** Whether the window is closing: the title bar says that it saves until the window is gone. */
export const windowClosing = $state({ saving: false });
