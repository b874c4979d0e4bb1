import { expect, it } from 'vitest';
import { markdownTypes } from '../markdown/nodes';
import { typeViews } from './type-views';

it('the views name exactly the model\'s types: none left without a view, none for a type the model lacks', () => {
  expect(Object.keys(typeViews).sort()).toEqual(markdownTypes.map((type) => type.name).sort());
});
