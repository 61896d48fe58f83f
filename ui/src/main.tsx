import { createRoot } from "react-dom/client";

import { App } from "./app/App";
import { watchDbReady } from "./app/dbReady";
import { installDocumentGuards } from "./app/document";
import "./index.css";

installDocumentGuards();
// The database announces itself once, before start-up would begin to listen.
watchDbReady();
createRoot(document.getElementById("root")!).render(<App />);
