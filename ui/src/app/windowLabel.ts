// The label of the window this page runs in ("main" or "countdown"). The shell sets it at
// document start; a page opened outside the shell counts as the main window.
declare global {
  interface Window {
    __vlWindowLabel?: string;
  }
}

export function currentWindowLabel(): string {
  return window.__vlWindowLabel ?? "main";
}
