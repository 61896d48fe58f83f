import { Provider as StateRoot } from "jotai";
import { BrowserRouter } from "react-router";

import { AppRoutes } from "./AppRoutes";

// The provider tree every window builds; the start-up gate and the application-wide
// providers take their places between the router and the routes as they are written.
export function App() {
  return (
    <StateRoot>
      <BrowserRouter>
        <AppRoutes />
      </BrowserRouter>
    </StateRoot>
  );
}
